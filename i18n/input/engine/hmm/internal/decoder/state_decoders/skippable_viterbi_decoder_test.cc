/*
 * Feeds small hand-made state sets to SkippableViterbiDecoder and compares the best paths it reads
 * back, written out as names and a score. The fixture owns the states and their names, because the
 * decoder and the paths refer to states by address. Add turns table rows into states and passes
 * them on, and Paths closes a vertex and renders what ends there. The delegate adds up channel and
 * word scores without any context, so an expected total can be worked out by hand from the rows.
 * Further tests build a joint state directly, cut the search back at a vertex, offer bad ranges
 * and run with no search at all.
 */
#include "i18n/input/engine/hmm/internal/decoder/state_decoders/skippable_viterbi_decoder.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/strings/str_format.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"

namespace i18n_input::engine::hmm {
namespace {

using lib::viterbi::NGram;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// A bigram search that scores a state by its channel plus word score, as
// the engine's scoring does before the language model's share.
class SkippableTestDelegate : public lib::viterbi::ViterbiDecoderDelegate<DecodingState> {
 public:
  // Ignores the history arguments and the preceding node, so a path's score is the plain sum over
  // its nodes. A joint state goes through the same sum: for "s b" with s at -0.5 and -0.5 and b at
  // -1 and -2, it gives 0 + (-4).
  float GetHmmScore(const NGram<DecodingState>& ngram, uint64_t*, uint64_t*) override {
    return ngram.node->state->channel_score + ngram.node->state->word_score;
  }
  int GetBeamWidth(int) override { return 8; }
  bool PrecheckNGram(const NGram<DecodingState>&) override { return true; }
  uint64_t SentenceStartHistory() override { return 0; }
  bool IsHistorySupported() override { return false; }
  int GetNgramOrder() override { return 2; }
  bool IsFinalState(const DecodingState*) override { return false; }
};

// One table row. Channel and word scores are given apart because a joint state moves both into its
// word score, and a total that missed one of them would come out wrong.
struct SkippableTestState {
  std::string name;
  int start;
  int end;
  float channel;
  float word;
  bool skippable;
};

class SkippableViterbiDecoderTest : public ::testing::Test {
 protected:
  SkippableViterbiDecoderTest() { decoder_.Initialize({/*nbest=*/4}, &delegate_); }

  // Adds the states in the order given (which keeps end vertices rising).
  void Add(const std::vector<SkippableTestState>& states) {
    for (const SkippableTestState& s : states) {
      // A deque keeps references to its elements valid while it grows at the end. The decoder and
      // names_ both hold this address, so a vector that reallocates would leave them dangling.
      DecodingState& state = states_.emplace_back();
      state.start_vertex = static_cast<int16_t>(s.start);
      state.end_vertex = static_cast<int16_t>(s.end);
      state.channel_score = s.channel;
      state.word_score = s.word;
      // Only the skippable id matters to the decoder here; 1 serves as an id that differs from it.
      state.payload_id = s.skippable ? kSkippableStatePayloadId : 1;
      names_[&state] = s.name;
      decoder_.AddState(s.start, s.end, &state);
    }
  }

  // "a s b (-6)" for each best path ending at the vertex.
  std::vector<std::string> Paths(int vertex) {
    decoder_.FinishAddState(vertex);
    std::vector<SkippableViterbiDecoder::Path> paths = {{}};  // replaced, not appended to
    decoder_.GetBestPaths(vertex, &paths);
    std::vector<std::string> out;
    for (const SkippableViterbiDecoder::Path& p : paths) {
      std::string s;
      for (const DecodingState* state : p.states) {
        // A joint state that was not replaced by its members has no name and prints as "?", which
        // makes the comparison fail visibly. The count check also keeps operator[] from inserting
        // an empty name.
        s += (s.empty() ? "" : " ") + (names_.count(state) ? names_[state] : "?");
      }
      out.push_back(absl::StrFormat("%s (%g)", s, p.score));
    }
    return out;
  }

  SkippableTestDelegate delegate_;
  SkippableViterbiDecoder decoder_;
  // Grows over the whole test: ResetFrom clears the decoder but not these, so addresses stay
  // unique from one table case to the next.
  std::deque<DecodingState> states_;
  std::map<const DecodingState*, std::string> names_;
};

// In the first case a scores -2 and the joint state s+b scores -1 + -3, which gives -6. In the
// case of two skippable states on one range, t would give the better total of 0, yet the path
// still goes through s at -1, since the first one is kept. In the last case b starts at a vertex
// that d reaches, so b enters alone and also behind s and s0 s.
TEST_F(SkippableViterbiDecoderTest, SkippableStatesJoinTheStatesAfterThem) {
  struct Case {
    std::string name;
    std::vector<SkippableTestState> states;
    int vertex;
    std::vector<std::string> paths;
  } cases[] = {
      {"between two states",
       {{"a", 0, 1, -1, -1, false}, {"s", 1, 2, -0.5, -0.5, true}, {"b", 2, 3, -1, -2, false}},
       3,
       {"a s b (-6)"}},
      {"alone it reaches nothing",
       {{"a", 0, 1, -1, -1, false}, {"s", 1, 2, -0.5, -0.5, true}},
       2,
       {}},
      {"at the start, beside a plain path",
       {{"c", 0, 1, -3, -3, false}, {"s", 0, 1, -1, -1, true}, {"b", 1, 2, -1, -1, false}},
       2,
       {"s b (-4)", "c b (-8)"}},
      {"runs of several skippable states",
       {{"s1", 0, 1, -1, 0, true},
        {"s2", 1, 2, -1, 0, true},
        {"s3", 0, 2, -1, -2, true},
        {"b", 2, 3, -1, 0, false}},
       3,
       {"s1 s2 b (-3)", "s3 b (-4)"}},
      {"the first skippable state of a range stays",
       {{"a", 0, 1, 0, 0, false},
        {"s", 1, 2, -1, 0, true},
        {"t", 1, 2, 0, 0, true},
        {"b", 2, 3, 0, 0, false}},
       3,
       {"a s b (-1)"}},
      {"a reached start takes the state and every run before it",
       {{"a", 0, 1, -1, 0, false},
        {"s0", 0, 1, -0.5, 0, true},
        {"s", 1, 2, -1, 0, true},
        {"d", 0, 2, -4, 0, false},
        {"b", 2, 3, -1, 0, false}},
       3,
       {"s0 s b (-2.5)", "a s b (-3)", "d b (-5)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one decoder, so each starts from an empty search and without the skippable
    // states of the case before.
    decoder_.ResetFrom(0);
    Add(c.states);
    EXPECT_THAT(Paths(c.vertex), ElementsAreArray(c.paths));
  }
}

TEST_F(SkippableViterbiDecoderTest, AJointStateScoresEveryMemberOnce) {
  DecodingState a, s, b;
  a.start_vertex = 0;
  a.end_vertex = 1;
  a.channel_score = -1;
  a.word_score = -2;
  s.start_vertex = 1;
  s.end_vertex = 2;
  s.channel_score = -0.25;
  s.word_score = -0.5;
  s.payload_id = kSkippableStatePayloadId;
  b.start_vertex = 2;
  b.end_vertex = 3;
  // These values differ from what a and s carry, so a field taken from the wrong member shows in
  // the checks below. The scores are sums of binary fractions, which floats hold exactly, so they
  // can be compared with EXPECT_EQ.
  b.entry_id = 9;
  b.payload_id = 17;
  b.flags = kStateInViterbi | kStateConfident;
  b.path_reference = 0x01000002;
  b.channel_score = -3;
  b.word_score = -4;
  b.path_score = -7.5;
  b.score_offset = -0.125;
  b.data_source_mask = 2;

  const JointDecodingState joint({&a, &s, &b});
  EXPECT_THAT(joint.members, ElementsAre(&a, &s, &b));
  EXPECT_EQ(joint.start_vertex, 0);
  EXPECT_EQ(joint.end_vertex, 3);
  EXPECT_EQ(joint.flags, kStateInViterbi | kStateConfident | kStateJoint);
  EXPECT_EQ(joint.channel_score, 0);
  // Members add up to -3 for a, -0.75 for s and -7 for b.
  EXPECT_EQ(joint.word_score, -10.75);
  EXPECT_EQ(joint.channel_score + joint.word_score,
            a.channel_score + a.word_score + s.channel_score + s.word_score + b.channel_score +
                b.word_score);
  // The rest is the last member's.
  EXPECT_EQ(joint.entry_id, 9u);
  EXPECT_EQ(joint.payload_id, 17u);
  EXPECT_EQ(joint.path_reference, 0x01000002u);
  EXPECT_EQ(joint.path_score, -7.5);
  EXPECT_EQ(joint.score_offset, -0.125);
  EXPECT_EQ(joint.data_source_mask, 2u);

  // Through the search: the path scores the three members once each.
  decoder_.AddState(0, 1, &a);
  decoder_.AddState(1, 2, &s);
  decoder_.AddState(2, 3, &b);
  decoder_.FinishAddState(3);
  std::vector<SkippableViterbiDecoder::Path> paths;
  decoder_.GetBestPaths(3, &paths);
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].score, -10.75);
  EXPECT_THAT(paths[0].states, ElementsAre(&a, &s, &b));
  // The base's own read-out shows the joint state as the search saw it.
  paths.clear();
  decoder_.AppendBestPaths(3, &paths);
  ASSERT_EQ(paths.size(), 1u);
  ASSERT_EQ(paths[0].states.size(), 2u);
  EXPECT_NE(paths[0].states[1]->flags & kStateJoint, 0);
  EXPECT_EQ(paths[0].states[1]->start_vertex, 1);
}

TEST_F(SkippableViterbiDecoderTest, ResetFromForgetsSkippableStatesFromTheVertexOn) {
  const std::vector<SkippableTestState> first = {{"a", 0, 1, -1, 0, false},
                                                 {"s", 1, 2, -1, 0, true}};
  const std::vector<SkippableTestState> last = {{"b", 2, 3, -1, 0, false}};
  Add(first);
  // Skippable states are filed under their end vertex, so s over (1, 2) goes although it starts
  // before the cut, while a, ending at 1, stays.
  decoder_.ResetFrom(2);
  Add(last);
  EXPECT_THAT(Paths(3), IsEmpty());  // "s" is gone and nothing else reaches 2
  EXPECT_THAT(Paths(1), ElementsAre("a (-1)"));

  // This cut takes a as well, so both states of the first batch have to be added again before b
  // can be joined.
  decoder_.ResetFrom(1);
  Add(first);
  Add(last);
  EXPECT_THAT(Paths(3), ElementsAre("a s b (-3)"));
}

TEST_F(SkippableViterbiDecoderTest, BadRangesAreRefusedAndNeverJoined) {
  LogCapture log;
  // A range needs start < end. A kept loop over (1, 1) would end where it starts, so it could be
  // put in front of b again and again without the run ever getting shorter.
  Add({{"a", 0, 1, -1, 0, false}, {"loop", 1, 1, -1, 0, true}, {"back", 1, 0, -1, 0, true}});
  Add({{"b", 1, 2, -1, 0, false}});
  EXPECT_THAT(Paths(2), ElementsAre("a b (-2)"));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Invalid vertex range: 1, 1", "Invalid vertex range: 1, 0"));
}

TEST_F(SkippableViterbiDecoderTest, WithoutASearchNothingIsKept) {
  decoder_.Initialize({/*nbest=*/0}, &delegate_);
  Add({{"s", 0, 1, -1, 0, true}, {"b", 1, 2, -1, 0, false}});
  EXPECT_FALSE(decoder_.HasBestPathEndAt(2));
  // Paths passes in a vector that already holds one empty path, so this also shows that the output
  // is cleared when there is no search.
  EXPECT_THAT(Paths(2), IsEmpty());
}

}  // namespace
}  // namespace i18n_input::engine::hmm
