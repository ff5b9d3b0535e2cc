/*
 * Checks how states are split between the two searches and how their results are joined. The
 * fixture builds a two-step lattice, x, y, z from vertex 0 to 1 and p, q, f from 1 to 2, and
 * Decode runs it with the sizes a test asks for. Results are compared as text that shows words,
 * score and flag together, so one list covers order, scoring and marking. Scores are sums of
 * channel scores, which lets each expected line be worked out by hand.
 */
#include "i18n/input/engine/hmm/internal/decoder/viterbi/viterbi_decoder.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include "absl/strings/str_format.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/viterbi/ngram_viterbi_decoder_delegate.h"

namespace i18n_input::engine::hmm {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Names states by entry id; the listed ones are auto-completion candidates.
class NamedAutoCompletionStates : public StateInfoProviderInterface {
 public:
  bool GetWord(const DecodingState* state, std::string* word) const override {
    *word = names.at(state->entry_id);
    return true;
  }
  bool GetWordFingerprint(const DecodingState*, uint16_t*) const override { return false; }
  int GetPrimaryDataSource(const DecodingState*) const override { return -1; }
  proto::CandidateStatus_Type GetCandidateType(const DecodingState* state) const override {
    return auto_completions.count(state->entry_id) != 0 ? proto::CandidateStatus::AUTO_COMPLETION
                                                        : proto::CandidateStatus::STATE;
  }

  std::map<uint64_t, std::string> names;
  std::set<uint64_t> auto_completions;
};

// "x p (-1.2) #1": the words, the score and the flag of each path.
std::vector<std::string> DescribeFlaggedPaths(const std::vector<ViterbiDecoder::Path>& paths) {
  std::vector<std::string> out;
  for (const ViterbiDecoder::Path& p : paths) {
    std::string words;
    for (const DecodingState* s : p.states) {
      std::string w;
      s->GetWord(&w);
      // The space goes in front of the second and later words, so a single word has none.
      words += (words.empty() ? "" : " ") + w;
    }
    // With %g a score of -1.0f prints as -1, and six significant digits hide the float rounding of
    // sums such as -1 + -0.2.
    out.push_back(absl::StrFormat("%s (%g) #%d", words, p.score, p.flag));
  }
  return out;
}

// Without a model the delegate scores each state by its channel score; x, p
// and f carry both auto-completion flags, f ends its path.
class HmmViterbiDecoderTest : public ::testing::Test {
 protected:
  HmmViterbiDecoderTest() {
    Add(0, "x", 0, 1, -1.0f, kStateExactKey | kStateConfident);
    // y and z each carry one of the two flags and score better than x, so either would lead the
    // auto-completion paths if one flag were enough.
    Add(1, "y", 0, 1, -0.5f, kStateExactKey);
    Add(2, "z", 0, 1, -0.7f, kStateConfident);
    // The third flag checks that extra bits do not keep a state out of the second search.
    Add(3, "p", 1, 2, -0.2f, kStateExactKey | kStateConfident | kStateInViterbi);
    Add(4, "q", 1, 2, -0.1f, 0);
    Add(5, "f", 1, 2, -0.25f, kStateExactKey | kStateConfident);
    // Lists f alone, so the provider reports p as a plain STATE although both have the two
    // auto-completion flags.
    provider_.auto_completions.insert(5);
  }

  void Add(uint64_t id, const std::string& name, int16_t start, int16_t end, float channel,
           uint16_t flags) {
    provider_.names[id] = name;
    DecodingState& s = states_[id];
    s.entry_id = id;
    s.decoder = &provider_;
    s.start_vertex = start;
    s.end_vertex = end;
    s.channel_score = channel;
    s.flags = flags;
  }
  void Decode(uint32_t nbest, uint32_t auto_size) {
    ViterbiDecoder::Options options;
    options.nbest = nbest;
    decoder_.Initialize(options, &delegate_, auto_size);
    decoder_.ResetFrom(0);
    // The map iterates by id, and ids 0 to 2 end at vertex 1 while 3 to 5 end at 2, which gives
    // the increasing end vertices the decoder needs. Map elements also keep their addresses, so
    // the pointers handed over stay valid.
    for (auto& [id, s] : states_) decoder_.AddState(s.start_vertex, s.end_vertex, &s);
    decoder_.FinishAddState(2);
  }
  std::vector<std::string> Paths(int vertex) {
    std::vector<ViterbiDecoder::Path> paths(1);  // replaced
    decoder_.GetBestPaths(vertex, &paths);
    return DescribeFlaggedPaths(paths);
  }

  NamedAutoCompletionStates provider_;
  std::map<uint64_t, DecodingState> states_;
  NGramViterbiDecoderDelegate delegate_;
  // Declared last and so destroyed first, before the states and the delegate it was given pointers
  // to.
  ViterbiDecoder decoder_;
};

TEST_F(HmmViterbiDecoderTest, AutoCompletionPathsComeFirstFromTheirFlaggedStatesOnly) {
  // The main search keeps three paths at vertex 2: y q is -0.5 - 0.1 = -0.6, y p -0.7 and y f
  // -0.75, while z q at -0.8 just misses. The second search keeps x p at -1 - 0.2 = -1.2 and x f
  // at -1.25.
  Decode(3, 2);
  ASSERT_TRUE(decoder_.has_auto_completion_decoder());
  // The second search saw x, p and f alone; f, a final state, ends at 2 too.
  EXPECT_THAT(Paths(2), ElementsAre("x p (-1.2) #1", "x f (-1.25) #1", "y q (-0.6) #0",
                                    "y p (-0.7) #0", "y f (-0.75) #0"));
  EXPECT_THAT(Paths(1), ElementsAre("x (-1) #1", "y (-0.5) #0", "z (-0.7) #0", "x (-1) #0"));

  // Appending marks only what it appends.
  std::vector<ViterbiDecoder::Path> paths;
  decoder_.GetBestPaths(1, &paths);
  // The vector already holds four paths, so marking starts at index 4 and reaches x p and x f; y,
  // z and the second x keep flag 0.
  decoder_.AppendBestPaths(2, &paths);
  EXPECT_THAT(DescribeFlaggedPaths(paths),
              ElementsAre("x (-1) #1", "y (-0.5) #0", "z (-0.7) #0", "x (-1) #0", "x p (-1.2) #1",
                          "x f (-1.25) #1", "y q (-0.6) #0", "y p (-0.7) #0", "y f (-0.75) #0"));

  // Vertex 2 must be emptied in both searches while vertex 1 survives in both.
  decoder_.ResetFrom(2);
  EXPECT_THAT(Paths(2), IsEmpty());
  EXPECT_THAT(Paths(1), ElementsAre("x (-1) #1", "y (-0.5) #0", "z (-0.7) #0", "x (-1) #0"));
}

TEST_F(HmmViterbiDecoderTest, OnlyTheMainSearchAnswersHasBestPathEndAt) {
  // Vertex 2 still has auto-completion paths, which must not make HasBestPathEndAt true.
  Decode(0, 2);  // no main search
  EXPECT_FALSE(decoder_.HasBestPathEndAt(2));
  EXPECT_THAT(Paths(2), ElementsAre("x p (-1.2) #1", "x f (-1.25) #1"));

  Decode(1, 0);  // no auto-completion search
  EXPECT_FALSE(decoder_.has_auto_completion_decoder());
  EXPECT_TRUE(decoder_.HasBestPathEndAt(2));
  EXPECT_THAT(Paths(2), ElementsAre("y q (-0.6) #0"));

  // Brings the second search back first, so that the next Initialize has one to drop.
  Decode(1, 1);
  ViterbiDecoder::Options options;
  options.nbest = 1;
  decoder_.Initialize(options, &delegate_);  // drops the auto-completion search
  EXPECT_FALSE(decoder_.has_auto_completion_decoder());
}

}  // namespace
}  // namespace i18n_input::engine::hmm
