/*
 * Fills candidate lists over a small fixed lattice and compares their texts, in order, with what
 * each setting is expected to leave. The fixture builds the input and token lattices once. A test
 * then gives a table of states, which go into the state lattice with their table index as entry
 * id, and the state info answers questions about a state by that index. Fill makes a new list from
 * the settings, count limits and dictionaries the fixture holds at that moment, so a test must set
 * them first. Tests that change the table between cases must empty the state lattice before adding
 * the new states.
 */
#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/statusor.h"
#include "i18n/input/engine/hmm/internal/decoder/bucket_path_testing.h"
#include "i18n/input/engine/hmm/internal/decoder/candidate_list.h"
#include "i18n/input/engine/hmm/internal/decoder/state_compatible_filter.h"
#include "i18n/input/engine/hmm/internal/decoder/viterbi_paths_testing.h"
#include "i18n/input/engine/hmm/internal/storage/annotation_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionary.h"
#include "gtest/gtest.h"
#include "testing/annotation_dictionary_writer.h"
#include "testing/memory_chunk_bytes.h"
#include "testing/word_dictionary_images.h"

namespace i18n_input::engine::hmm {
namespace {

using lib::lattice::Range;

constexpr CandidateType kStateKind = proto::CandidateStatus::STATE;
constexpr CandidateType kConfidentKind = proto::CandidateStatus::CONFIDENT_TOKEN_PATH;

// One state of the test lattice and what its decoder says of it.
struct ReshapeState {
  std::string word;
  int16_t start = 0;
  // The default spans the whole input, so such states compete for the same range.
  int16_t end = 2;
  float path_score = 0;
  uint16_t flags = kStateConfident;
  CandidateType type = kStateKind;
  // The data source that count limits are keyed by. The default of -1 matches none of the limits
  // set here.
  int source = -1;
  int token = 0;  // in-edge of the token lattice at `end`
  float channel_score = 0;
  float word_score = 0;
};

// Answers for the states by entry id (their index in the test's table).
class ReshapeStateInfo : public StateInfoProviderInterface {
 public:
  // Keeps the address of the table and not its contents, so it sees each new table without being
  // told.
  explicit ReshapeStateInfo(const std::vector<ReshapeState>* states) : states_(states) {}
  bool GetWord(const DecodingState* state, std::string* word) const override {
    *word = At(state).word;
    return true;
  }
  bool GetWordFingerprint(const DecodingState*, uint16_t*) const override { return false; }
  int GetPrimaryDataSource(const DecodingState* state) const override { return At(state).source; }
  proto::CandidateStatus_Type GetCandidateType(const DecodingState* state) const override {
    return At(state).type;
  }

 private:
  // The index is not checked, so a state must come from the table now in use. One left over from
  // an earlier table would read the wrong row or run past the end.
  const ReshapeState& At(const DecodingState* state) const { return (*states_)[state->entry_id]; }
  const std::vector<ReshapeState>* states_;
};

// Input "a b", with a worse "A" for "a"; tokens at vertex 2: "ab" over
// "a b" (in-edge 0), "Ab" over "A b" (1), "b" over "b" (2); at vertex 1:
// "a" (0).
class CandidateListReshapeTest : public ::testing::Test {
 protected:
  CandidateListReshapeTest()
      : token_paths_(input_lattice_),
        state_paths_(token_lattice_),
        token_selections_(token_lattice_),
        token_builder_(input_lattice_, token_lattice_, token_paths_, state_paths_,
                       token_selections_, nullptr),
        state_selections_(state_lattice_),
        segment_builder_(&state_selections_, &token_builder_),
        filter_(&state_selections_) {
    // The capacities are set before the first edge is added. A test that needs more than 32 states
    // at one vertex has to raise the one for states.
    input_lattice_.set_max_in_edge_num(4);
    token_lattice_.set_max_in_edge_num(4);
    state_lattice_.set_max_in_edge_num(32);
    state_selections_.ResetMaxInEdgeNum(4);
    input_lattice_.AddEdge(InputEdge(-1, 0, KEY_INPUT, "a", 0, 1));
    input_lattice_.AddEdge(InputEdge(-3, 0, false, KEY_INPUT, "A", "a", 0, 1));
    input_lattice_.AddEdge(InputEdge(-1, 0, KEY_INPUT, "b", 1, 2));
    AddToken("ab", 11, 0, 2, {0, 0});
    // The path lists in-edge indices from the last unit back to the first: 0 is b at vertex 2, and
    // 1 is the worse A at vertex 1.
    AddToken("Ab", 12, 0, 2, {0, 1});
    // Third token to end at vertex 2, hence in-edge 2. Tables refer to tokens by these positions,
    // so the order of the calls matters.
    AddToken("b", 13, 1, 2, {0});
    AddToken("a", 14, 0, 1, {0});
    setting_.set_allow_partial_viterbi_candidates(false);
  }

  void AddToken(const std::string& text, uint64_t id, int16_t start, int16_t end,
                const std::vector<int>& input_path) {
    // The path is saved under the token's end vertex, and the edge holds the reference that Save
    // returns.
    token_lattice_.AddEdge(TokenEdge(TokenValue(text, id), TokenValue(text, id), true, -1, -1,
                                     token_paths_.Save(end, input_path), start, end));
  }

  // Puts the states in the lattice, in table order.
  void UseStates(std::vector<ReshapeState> states) {
    // Must go into the member, because the state info reads its answers from there.
    states_ = std::move(states);
    for (size_t i = 0; i < states_.size(); ++i) {
      const ReshapeState& s = states_[i];
      DecodingState state;
      // Ties the state to its row. The lattice is not cleared here, so calling this again without
      // a reset would leave old states pointing at new rows.
      state.entry_id = i;
      state.decoder = &info_;
      state.start_vertex = s.start;
      state.end_vertex = s.end;
      state.flags = s.flags;
      state.path_score = s.path_score;
      state.channel_score = s.channel_score;
      state.word_score = s.word_score;
      state.path_reference = state_paths_.Save(s.end, {s.token});
      state_lattice_.AddEdge(state);
    }
  }

  // Gives a pointer into the lattice, so look states up after the table is in place and again
  // after a reset. If two rows share a word, the one at the lowest vertex is found.
  const DecodingState* State(const std::string& word) const {
    for (int v = 1; v < static_cast<int>(state_lattice_.vertex_size()); ++v) {
      for (size_t k = 0; k < state_lattice_.in_edge_size(v); ++k) {
        const DecodingState& state = state_lattice_.in_edge_at(v, k);
        if (states_[state.entry_id].word == word) return &state;
      }
    }
    // A misspelt word marks the test as failed but does not stop it, and the caller gets null.
    ADD_FAILURE() << "no state " << word;
    return nullptr;
  }

  // Fills a list over (0, 2) with the fixture's setting.
  std::unique_ptr<CandidateList> Fill(const ViterbiDecoder* viterbi = nullptr) {
    // With no decoder given there are no path candidates, and the list is made from states alone.
    auto list = std::make_unique<CandidateList>(&state_lattice_, &best_to_end_, &filter_, viterbi,
                                                &token_builder_, &segment_builder_, nullptr);
    list->ResetDecoderSetting(setting_);
    for (const auto& [source, limit] : count_limits_) list->AddCandidatesCountLimits(source, limit);
    // The fixture keeps ownership of both dictionaries and the list gets plain pointers, which are
    // null unless the test has set them up.
    list->set_emoji_dictionary(emoji_.get());
    list->set_annotation_dictionary(annotations_.get());
    EXPECT_TRUE(list->FillCandidateList(Range(0, 2)));
    return list;
  }

  static std::vector<std::string> Texts(CandidateList* list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list->GetCandidateCount(); ++i) texts.push_back(list->GetCandidateString(i));
    return texts;
  }

  // Declared before info_, which takes its address. The lattices likewise come before the builders
  // and selections made from them.
  std::vector<ReshapeState> states_;
  ReshapeStateInfo info_{&states_};
  InputLattice input_lattice_;
  TokenLattice token_lattice_;
  StateLattice state_lattice_;
  BucketPathFactory<TokenEdge, InputLattice> token_paths_;
  BucketPathFactory<DecodingState, TokenLattice> state_paths_;
  TokenSelectionManager token_selections_;
  TokenBuilder token_builder_;
  StateSelectionManager state_selections_;
  SegmentBuilder segment_builder_;
  StateCompatibleFilter filter_;
  lib::lattice::LatticeBestPathToEndRecorder best_to_end_;
  proto::DecoderSetting setting_;
  std::map<int, int32_t> count_limits_;
  std::unique_ptr<StaticDictionary> emoji_;
  std::unique_ptr<AnnotationDictionary> annotations_;
};

// "xy" is a path of two states and falls under the first limit. "w" is a single state without the
// full-word flag and falls under the second. "s" comes from no path, so neither limit is expected
// to touch it. For the second limit, -1 means none and 0 means no such path.
TEST_F(CandidateListReshapeTest, ViterbiLimitsCountPathCandidatesInOrder) {
  // "xy" over two in-vocabulary states, then the one-state "w" that is not
  // in the vocabulary, then the state candidate "s".
  UseStates({{.word = "x", .end = 1, .flags = kStateFullWord},
             {.word = "y", .start = 1, .flags = kStateFullWord, .token = 2},
             {.word = "w", .path_score = -2, .flags = 0},
             {.word = "s", .path_score = -3}});
  FixedPathsViterbiDecoder viterbi;
  viterbi.SetBestPaths({{-1.0f, 0, {State("x"), State("y")}}, {-2.0f, 0, {State("w")}}});
  const struct {
    int32_t multi_state_limit;
    int32_t oov_limit;
    std::vector<std::string> texts;
  } cases[] = {
      {0, -1, {"w", "s"}},  // every multi-state path goes
      {1, -1, {"xy", "w", "s"}},
      {5, 0, {"xy", "s"}},  // no out-of-vocabulary path at all
      {5, 1, {"xy", "w", "s"}},
  };
  for (const auto& c : cases) {
    setting_.set_max_multi_state_viterbi_candidates(c.multi_state_limit);
    setting_.set_max_oov_candidates(c.oov_limit);
    std::unique_ptr<CandidateList> list = Fill(&viterbi);
    EXPECT_EQ(Texts(list.get()), c.texts) << c.multi_state_limit << " " << c.oov_limit;
  }
}

// The same kind of table just below and just at the threshold: with 15 candidates the limit of
// three has no effect, and with 16 it applies.
TEST_F(CandidateListReshapeTest, CountLimitsCutOnlyListsOfSixteenOrMore) {
  for (const int size : {15, 16}) {
    std::vector<ReshapeState> states;
    for (int i = 0; i < size; ++i) {
      states.push_back({.word = "w" + std::to_string(100 + i),
                        .path_score = -static_cast<float>(i),
                        .source = i % 2});
    }
    state_lattice_.ResetFrom(0);
    UseStates(std::move(states));
    // Limits source 0 alone. A source with no entry keeps its candidates.
    count_limits_ = {{0, 3}};
    std::unique_ptr<CandidateList> list = Fill();
    const std::vector<std::string> texts = Texts(list.get());
    if (size == 15) {
      EXPECT_EQ(texts.size(), 15u);
      continue;
    }
    // The first three of source 0 (w100, w102, w104) and all of source 1.
    EXPECT_EQ(texts.size(), 11u);
    // Still at index 4, as the cut starts only after it: w100 to w104 are in place, and w106, the
    // fourth of source 0, is the first to go.
    EXPECT_EQ(list->FindCandidate("w104"), 4);
    EXPECT_EQ(list->FindCandidate("w106"), -1);
    EXPECT_NE(list->FindCandidate("w115"), -1);
  }
}

// A limit equal to the length of the list cuts nothing, and 0 or a negative one means no limit.
// Only 2, below the three candidates, shortens the list, from its end.
TEST_F(CandidateListReshapeTest, SizeLimitCutsOnlyLongerLists) {
  UseStates({{.word = "p", .path_score = -1}, {.word = "q", .path_score = -2},
             {.word = "r", .path_score = -3}});
  const struct {
    int32_t limit;
    std::vector<std::string> texts;
  } cases[] = {
      {1024, {"p", "q", "r"}}, {3, {"p", "q", "r"}}, {0, {"p", "q", "r"}},
      {-1, {"p", "q", "r"}},   {2, {"p", "q"}},
  };
  for (const auto& c : cases) {
    setting_.set_max_candidate_count(c.limit);
    std::unique_ptr<CandidateList> list = Fill();
    EXPECT_EQ(Texts(list.get()), c.texts) << c.limit;
  }
}

TEST_F(CandidateListReshapeTest, EmojiFollowTheirWordsAndUnclaimedOnesGo) {
  // The two property bits tell the test's words from its emoji. The emoji dictionary then links
  // the cat face to "cat", while the dog face has no word to claim it.
  constexpr uint16_t kWord = kStateConfident | kStateEntryProperty1;
  constexpr uint16_t kEmoji = kStateConfident | kStateEntryProperty2;
  emoji_ = std::make_unique<StaticDictionary>();
  ASSERT_TRUE(emoji_
                  ->LoadFromMemoryChunk(tolva_testing::ChunkOf(tolva_testing::StaticWordDictionaryImage(
                                            {{"cat", "\xF0\x9F\x90\xB1"}})),
                                        "")
                  .ok());
  annotations_ = std::make_unique<AnnotationDictionary>();
  ASSERT_TRUE(annotations_
                  ->LoadFromMemoryChunk(
                      tolva_testing::ChunkOf(tolva_testing::AnnotationDictionaryImage({{"x", "ex"}})),
                      "")
                  .ok());
  const std::string cat_face = "\xF0\x9F\x90\xB1";
  const std::string dog_face = "\xF0\x9F\x90\xB6";
  const struct {
    std::vector<ReshapeState> states;  // in list order
    bool keep_emoji_position;
    std::vector<std::string> texts;
  } cases[] = {
      // Moved right after its word; the unclaimed dog goes.
      {{{.word = "cat", .path_score = -1, .flags = kWord},
        {.word = "x", .path_score = -2},
        {.word = cat_face, .path_score = -3, .flags = kEmoji},
        {.word = dog_face, .path_score = -4, .flags = kEmoji}},
       false,
       {"cat", cat_face, "x"}},
      // Already after its word: it stays; the dog stays only on request.
      {{{.word = "cat", .path_score = -1, .flags = kWord},
        {.word = cat_face, .path_score = -2, .flags = kEmoji},
        {.word = dog_face, .path_score = -3, .flags = kEmoji},
        {.word = "x", .path_score = -4}},
       false,
       {"cat", cat_face, "x"}},
      {{{.word = "cat", .path_score = -1, .flags = kWord},
        {.word = cat_face, .path_score = -2, .flags = kEmoji},
        {.word = dog_face, .path_score = -3, .flags = kEmoji},
        {.word = "x", .path_score = -4}},
       true,
       {"cat", cat_face, dog_face, "x"}},
  };
  for (const auto& c : cases) {
    state_lattice_.ResetFrom(0);
    UseStates(c.states);
    setting_.set_keep_relocated_emoji_originals(c.keep_emoji_position);
    std::unique_ptr<CandidateList> list = Fill();
    EXPECT_EQ(Texts(list.get()), c.texts) << c.keep_emoji_position;
    // Searched for, because x stands at 2 in the first two cases and at 3 where the dog stays.
    const int x = list->FindCandidate("x");
    // Stops before a missing x, found as -1, could be used as an index.
    ASSERT_GE(x, 0);
    EXPECT_EQ(list->GetCandidateAnnotation(x), "ex");
    EXPECT_EQ(list->GetCandidateAnnotation(0), "");
    EXPECT_EQ(list->GetCandidateType(1), proto::CandidateStatus::EMODJI_CANDIDATE);
  }
}

// The first candidate is compared with the input below it, "Ab". "AB" differs from it, so "ab" is
// expected to take first place. "Ab" is the same text and stays ahead.
TEST_F(CandidateListReshapeTest, LiteralInputSwapNeedsAFirstTextUnlikeItsInput) {
  const struct {
    std::string first;  // over the input "Ab"
    std::vector<std::string> texts;
  } cases[] = {
      {"Ab", {"Ab", "ab"}},  // the first text is its own input: no swap
      {"AB", {"ab", "AB"}},
  };
  for (const auto& c : cases) {
    state_lattice_.ResetFrom(0);
    UseStates({{.word = c.first, .path_score = -1, .type = kConfidentKind, .token = 1},
               {.word = "ab",
                .path_score = -2,
                .flags = kStateConfident | kStateFullWord,
                .type = kConfidentKind}});
    std::unique_ptr<CandidateList> list = Fill();
    EXPECT_EQ(Texts(list.get()), c.texts) << c.first;
  }
}

TEST_F(CandidateListReshapeTest, ConfidencePromotionNeedsANegativeThreshold) {
  // The first candidate, a confident path out of the vocabulary, is weighed
  // by the input length 2: -1.2 * 2 + 5.52 / 2 - 19 = -18.64; its channel
  // score is -1. The second's level is min(0, its scores + 19.64).
  const struct {
    // Moves the second candidate's level. At 0 the sum is above zero, so the level is capped at 0,
    // and at -30 it is -30 + 19.64 = -10.36.
    float second_channel;
    // The level has to exceed this. -10.36 is above -11 but not above -10, so the last two cases
    // fall on either side. As a level is never above 0, a threshold of 0 or more can't be passed.
    float threshold;
    bool promoted;
  } cases[] = {
      {0, -1000, true},  {0, 0, false},  {0, 3, false},
      {-30, -11, true},  // level -30 + 19.64
      {-30, -10, false},
  };
  for (const auto& c : cases) {
    state_lattice_.ResetFrom(0);
    // The word score of -5 given to the first candidate does not enter the figures above: outside
    // the vocabulary, the estimate from the input length takes its place.
    UseStates({{.word = "first",
                .path_score = -1,
                .flags = 0,
                .type = kConfidentKind,
                .channel_score = -1,
                .word_score = -5},
               {.word = "second",
                .path_score = -2,
                .flags = kStateFullWord,
                .channel_score = c.second_channel}});
    setting_.set_promotion_confidence_threshold(c.threshold);
    std::unique_ptr<CandidateList> list = Fill();
    EXPECT_EQ(list->GetCandidateString(0), c.promoted ? "second" : "first")
        << c.second_channel << " " << c.threshold;
  }
}

}  // namespace
}  // namespace i18n_input::engine::hmm
