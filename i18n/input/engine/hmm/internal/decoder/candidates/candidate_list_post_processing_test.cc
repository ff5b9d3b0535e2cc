/*
 * Checks how a candidate list is reshaped once its candidates are collected: cuts by count, size
 * and class, emoji moves, swaps, promotions, the highlight and the removal of offensive paths. A
 * test describes its states as rows of a table, UseStates turns the rows into edges of the state
 * lattice, and Fill builds a new list over the range 0-2, whose order is then read through Texts.
 * The lattice asks ReshapeStateInfo for words and types, and that class reads the same table by
 * row index. Table, lattice and setting outlive a single fill, so a case that brings new states
 * first empties the lattice, and options must be set before Fill.
 */
#include <stdint.h>

#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/decoder/candidates/decoder_lattices_testing.h"
#include "i18n/input/engine/hmm/internal/decoder/candidates/candidate_list.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/state_compatible_filter.h"
#include "i18n/input/engine/hmm/internal/decoder/candidates/candidate_list_testing.h"
#include "i18n/input/engine/hmm/internal/storage/word_attributes/annotation_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/static_dictionary.h"
#include "i18n/input/engine/hmm/public/generation_model_interface.h"
#include "gtest/gtest.h"
#include "testing/translator_data/annotation_dictionary_writer.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/input_method_dictionaries/word_dictionary_images.h"

namespace i18n_input::engine::hmm {
namespace {

using lib::lattice::Range;

constexpr CandidateType kStateKind = proto::CandidateStatus::STATE;
constexpr CandidateType kConfidentKind = proto::CandidateStatus::CONFIDENT_TOKEN_PATH;

// One state of the test lattice and what its decoder says of it.
struct ReshapeState {
  std::string word;
  int16_t start = 0;
  // By default a state covers the whole input, so a row names its vertices only when it is one
  // part of a longer path.
  int16_t end = 2;
  float path_score = 0;
  uint16_t flags = kStateConfident;
  CandidateType type = kStateKind;
  // Count limits are looked up by this number. The limit set in these tests is for source 0, so a
  // row that keeps -1 is not touched by it.
  int source = -1;
  // The index means nothing without `end`: 0 is "a" at vertex 1 but "ab" at vertex 2. A state from
  // 1 to 2 therefore needs token 2, or its input would read "ab" instead of "b".
  int token = 0;  // in-edge of the token lattice at `end`
  float channel_score = 0;
  float word_score = 0;
};

// Answers for the states by entry id (their index in the test's table).
class ReshapeStateInfo : public StateInfoProviderInterface {
 public:
  // Keeps a pointer to the vector object, not to its elements, so the answers follow when
  // UseStates moves a new table into the same vector.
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
  // There is no bounds check: entry_id must be a row of the current table. A state left over from
  // a longer, earlier table would read past the end or get another state's answers.
  const ReshapeState& At(const DecodingState* state) const { return (*states_)[state->entry_id]; }
  const std::vector<ReshapeState>* states_;
};

// A generation model that knows a few words, some of them offensive; it
// answers word look-ups only.
class OffensiveWordsModel : public GenerationModelInterface {
 public:
  // A word must be in `known` for its place in `offensive` to count, because GetEntryData gives up
  // on unknown words before it looks at the second set.
  OffensiveWordsModel(std::set<std::string> known, std::set<std::string> offensive)
      : known_(std::move(known)), offensive_(std::move(offensive)) {}

  // A cursor that holds one whole word and stands either on that word's entry or at the end.
  // Whether the word exists is worked out on demand in Done(), so the other methods keep no state
  // of their own.
  class Words : public WordIterator {
   public:
    explicit Words(const OffensiveWordsModel* model) : model_(model) {}
    // Replaces the held word instead of appending to it, and accepts unknown words too; the caller
    // learns from Done(), GetWord or GetEntryData whether there is an entry.
    bool PushWord(absl::string_view word) override {
      word_ = std::string(word);
      return true;
    }
    bool Pop() override { return false; }
    bool GetTokenIds(std::vector<uint64_t>*) const override { return false; }
    bool GetWord(std::string* word) const override {
      *word = word_;
      return !Done();
    }
    // The lowest property bit carries the offensive mark. For an unknown word the entry is left
    // untouched and the result is false.
    bool GetEntryData(EntryData* entry) const override {
      if (Done()) return false;
      entry->property_bits = model_->offensive_.contains(word_) ? 1 : 0;
      return true;
    }
    bool Done() const override { return !model_->known_.contains(word_); }
    // One word has at most one entry, so stepping on just clears it. The empty word is not in the
    // known set used here, which makes Done() true afterwards.
    void Next() override { word_.clear(); }
    void Reset() override { word_.clear(); }

   private:
    const OffensiveWordsModel* model_;
    std::string word_;
  };

  TokenIterator* GetTokenIterator(DictionaryInterface::LookupType) const override {
    return nullptr;
  }
  WordIterator* GetWordIterator(DictionaryInterface::LookupType) const override {
    // Each call allocates a new iterator that the model does not keep track of, so the caller has
    // to own it. The iterator points back to the model and must not outlive it.
    return new Words(this);
  }
  BFSIterator* GetBFSTokenIterator(const BFSIteratorOptions&) const override { return nullptr; }
  BFSIterator* GetBFSWordIterator(const BFSIteratorOptions&) const override { return nullptr; }
  bool GetWord(uint64_t, std::string*) const override { return false; }
  bool GetWordFingerprint(uint64_t, uint16_t*) const override { return false; }
  int GetDictionaryNumber() const override { return 0; }
  bool GetDictionaryDataId(int, std::string*) const override { return false; }
  int GetDictionaryIndex(const std::string&) const override { return -1; }
  int GetPrimarySourceIndex(uint64_t) const override { return -1; }

 private:
  std::set<std::string> known_;
  std::set<std::string> offensive_;
};

// Input "a b", with a worse "A" for "a"; tokens at vertex 2: "ab" over
// "a b" (in-edge 0), "Ab" over "A b" (1), "b" over "b" (2); at vertex 1:
// "a" (0).
class CandidateListReshapeTest : public ::testing::Test {
 protected:
  CandidateListReshapeTest() {
    // The largest table, in the count limit test, puts 16 states on vertex 2, so the limit must
    // not be below that.
    state_lattice_.set_max_in_edge_num(32);
    input_lattice_.AddEdge(InputEdge(-1, 0, KEY_INPUT, "a", 0, 1));
    input_lattice_.AddEdge(InputEdge(-3, 0, false, KEY_INPUT, "A", "a", 0, 1));
    input_lattice_.AddEdge(InputEdge(-1, 0, KEY_INPUT, "b", 1, 2));
    lattices_.AddToken("ab", 11, 0, 2, {0, 0});
    // The in-edges are listed from the end of the token backwards: 0 is "b", the one edge into
    // vertex 2, and 1 is "A", the second edge into vertex 1. "ab" above takes edge 0 at both
    // vertices.
    lattices_.AddToken("Ab", 12, 0, 2, {0, 1});
    lattices_.AddToken("b", 13, 1, 2, {0});
    lattices_.AddToken("a", 14, 0, 1, {0});
    // Without this, states that end at vertex 1, such as "x" in the path tests, could become
    // candidates of their own and disturb the expected texts.
    setting_.set_allow_partial_viterbi_candidates(false);
  }

  // Puts the states in the lattice, in table order.
  void UseStates(std::vector<ReshapeState> states) {
    // This replaces the table that info_ reads, so the states of an earlier table must already be
    // out of the lattice. The tests that loop over several tables call ResetFrom(0) first.
    states_ = std::move(states);
    for (size_t i = 0; i < states_.size(); ++i) {
      const ReshapeState& s = states_[i];
      DecodingState state;
      // The row index is the link back to the table: word, type and source are looked up with it,
      // while the scores, flags and vertices are copied into the state itself.
      state.entry_id = i;
      state.decoder = &info_;
      state.start_vertex = s.start;
      state.end_vertex = s.end;
      state.flags = s.flags;
      state.path_score = s.path_score;
      state.channel_score = s.channel_score;
      state.word_score = s.word_score;
      // Each state covers a single token, so its path has one entry, the token's in-edge at the
      // state's end vertex.
      state.path_reference = state_paths_.Save(s.end, {s.token});
      state_lattice_.AddEdge(state);
    }
  }

  const DecodingState* State(const std::string& word) const {
    // Starts at vertex 1 because no state ends at vertex 0. The first match wins, so a word that
    // is looked up here must be unique in its table, and UseStates must have run before.
    for (int v = 1; v < static_cast<int>(state_lattice_.vertex_size()); ++v) {
      for (size_t k = 0; k < state_lattice_.in_edge_size(v); ++k) {
        const DecodingState& state = state_lattice_.in_edge_at(v, k);
        if (states_[state.entry_id].word == word) return &state;
      }
    }
    // Reports the failure without ending the test, so the caller goes on with a null pointer.
    ADD_FAILURE() << "no state " << word;
    return nullptr;
  }

  // Fills a list over (0, 2) with the fixture's setting.
  std::unique_ptr<CandidateList> Fill(const ViterbiDecoder* viterbi = nullptr,
                                      CandidateListTwiddlerInterface* twiddler = nullptr) {
    // Each call makes a new list, so nothing carries over from the list of an earlier case. The
    // model goes in through the constructor, which is why generation_model_ has to be set before
    // Fill.
    auto list = std::make_unique<CandidateList>(&state_lattice_, &best_to_end_, &filter_, viterbi,
                                                &lattices_.token_builder,
                                                &lattices_.segment_builder, generation_model_);
    list->ResetDecoderSetting(setting_);
    list->set_twiddler(twiddler);
    for (const auto& [source, limit] : count_limits_) list->AddCandidatesCountLimits(source, limit);
    list->set_emoji_dictionary(emoji_.get());
    list->set_annotation_dictionary(annotations_.get());
    // The setting, limits and dictionaries must be in place by now, since the reshaping under test
    // is part of the fill. A false result fails the test, but the list is still returned.
    EXPECT_TRUE(list->FillCandidateList(Range(0, 2)));
    return list;
  }

  static std::vector<std::string> Texts(CandidateList* list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list->GetCandidateCount(); ++i) {
      texts.push_back(list->GetCandidateString(i));
    }
    return texts;
  }

  std::vector<ReshapeState> states_;
  ReshapeStateInfo info_{&states_};
  // Must be declared before the references below, which bind to its parts, and filter_ must follow
  // state_selections_, whose address it takes. Members are initialised in declaration order, so
  // moving one of them would use it before it exists.
  DecoderLatticesForTest lattices_{4};
  InputLattice& input_lattice_ = lattices_.input_lattice;
  StateLattice& state_lattice_ = lattices_.state_lattice;
  BucketPathFactory<DecodingState, TokenLattice>& state_paths_ = lattices_.state_paths;
  StateSelectionManager& state_selections_ = lattices_.state_selections;
  StateCompatibleFilter filter_{&state_selections_};
  lib::lattice::LatticeBestPathToEndRecorder best_to_end_;
  proto::DecoderSetting setting_;
  // Maps a data source to the number of its candidates to keep. A source without an entry is not
  // limited.
  std::map<int, int32_t> count_limits_;
  // The dictionaries and the model stay null unless a test creates them, and Fill then passes on
  // null pointers.
  std::unique_ptr<StaticDictionary> emoji_;
  std::unique_ptr<AnnotationDictionary> annotations_;
  const GenerationModelInterface* generation_model_ = nullptr;
};

// The two limits count separate things: one the paths of several states, the other the paths out
// of the vocabulary. "s" lacks kStateFullWord just as "w" does, yet it stays with an
// out-of-vocabulary limit of 0, because it is a state candidate and not a path.
TEST_F(CandidateListReshapeTest, ViterbiLimitsCountPathCandidatesInOrder) {
  // "xy" over two in-vocabulary states, then the one-state "w" that is not
  // in the vocabulary, then the state candidate "s".
  UseStates({{.word = "x", .end = 1, .flags = kStateFullWord},
             {.word = "y", .start = 1, .flags = kStateFullWord, .token = 2},
             {.word = "w", .path_score = -2, .flags = 0},
             {.word = "s", .path_score = -3}});
  FixedPathsViterbiDecoder viterbi;
  viterbi.AddPath(2, {-1.0f, 0, {State("x"), State("y")}});
  viterbi.AddPath(2, {-2.0f, 0, {State("w")}});
  const struct {
    // A limit of 0 removes the whole class, as the first case shows, while -1 for the other limit
    // leaves "w" in place.
    int32_t multi_state_limit;
    int32_t oov_limit;
    std::vector<std::string> texts;
  } cases[] = {
      {0, -1, {"w", "s"}},  // every multi-state path goes
      {1, -1, {"xy", "w", "s"}},
      {5, 0, {"xy", "s"}},  // no out-of-vocabulary path at all
      {5, 1, {"xy", "w", "s"}},
  };
  // The states are the same for the four cases, so the lattice and the paths that point into it
  // are built once and only the setting changes.
  for (const auto& c : cases) {
    setting_.set_max_multi_state_viterbi_candidates(c.multi_state_limit);
    setting_.set_max_oov_candidates(c.oov_limit);
    std::unique_ptr<CandidateList> list = Fill(&viterbi);
    EXPECT_EQ(Texts(list.get()), c.texts) << c.multi_state_limit << " " << c.oov_limit;
  }
}

TEST_F(CandidateListReshapeTest, CountLimitsCutOnlyListsOfSixteenOrMore) {
  for (const int size : {15, 16}) {
    std::vector<ReshapeState> states;
    for (int i = 0; i < size; ++i) {
      // Adding 100 gives the names a fixed width. Scores fall with i, so the list order is the row
      // order, and the sources alternate: even rows have source 0, odd rows source 1.
      states.push_back({.word = "w" + std::to_string(100 + i),
                        .path_score = -static_cast<float>(i),
                        .source = i % 2});
    }
    state_lattice_.ResetFrom(0);
    UseStates(std::move(states));
    count_limits_ = {{0, 3}};
    std::unique_ptr<CandidateList> list = Fill();
    const std::vector<std::string> texts = Texts(list.get());
    // With 15 rows, source 0 has 8 candidates, more than its limit of 3, and still none is cut,
    // because the list is below the length at which limits apply.
    if (size == 15) {
      EXPECT_EQ(texts.size(), 15u);
      continue;
    }
    // The first three of source 0 (w100, w102, w104) and all of source 1.
    EXPECT_EQ(texts.size(), 11u);
    // Of 16 rows each source has 8, so 3 + 8 = 11 remain. The list starts w100, w101, w102, w103,
    // w104, which puts the third of source 0 at index 4; w106 would be the fourth and goes.
    EXPECT_EQ(list->FindCandidate("w104"), 4);
    EXPECT_EQ(list->FindCandidate("w106"), -1);
    EXPECT_NE(list->FindCandidate("w115"), -1);
  }
}

TEST_F(CandidateListReshapeTest, SizeLimitCutsOnlyLongerLists) {
  UseStates({{.word = "p", .path_score = -1}, {.word = "q", .path_score = -2},
             {.word = "r", .path_score = -3}});
  const struct {
    // Only a positive limit below the list length cuts, and it drops the tail: 2 leaves "p" and
    // "q". Both 0 and -1 act as no limit, not as an empty list.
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
  constexpr uint16_t kWord = kStateConfident | kStateEntryProperty1;
  // The table reports the kind STATE for the emoji too, so it is this flag that makes the list
  // treat them as emoji, as the type check at the end of the loop confirms.
  constexpr uint16_t kEmoji = kStateConfident | kStateEntryProperty2;
  const std::string cat_face = "\xF0\x9F\x90\xB1";
  const std::string dog_face = "\xF0\x9F\x90\xB6";
  // Only "cat" has an emoji here, so no word in the list can claim the dog.
  const std::string emoji_image = tolva_testing::StaticWordDictionaryImage({{"cat", cat_face}});
  const std::string annotation_image = tolva_testing::AnnotationDictionaryImage({{"x", "ex"}});
  emoji_ = std::make_unique<StaticDictionary>();
  ASSERT_TRUE(emoji_->LoadFromMemoryChunk(tolva_testing::ChunkOf(emoji_image), "").ok());
  annotations_ = std::make_unique<AnnotationDictionary>();
  ASSERT_TRUE(
      annotations_->LoadFromMemoryChunk(tolva_testing::ChunkOf(annotation_image), "").ok());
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
    // In the first case the scores give cat, x, cat face, dog face. The cat face moves from index
    // 2 to 1, "x" slides to 2 and the dog is dropped. The third case repeats the second with this
    // option on, so the dog's survival is due to the option alone.
    setting_.set_keep_relocated_emoji_originals(c.keep_emoji_position);
    std::unique_ptr<CandidateList> list = Fill();
    EXPECT_EQ(Texts(list.get()), c.texts) << c.keep_emoji_position;
    // The position of "x" depends on the case, 2 or 3, so it is looked up. Reading its annotation
    // there shows that text and annotation still belong together after candidates have moved.
    const int x = list->FindCandidate("x");
    ASSERT_GE(x, 0);
    EXPECT_EQ(list->GetCandidateAnnotation(x), "ex");
    EXPECT_EQ(list->GetCandidateAnnotation(0), "");
    EXPECT_EQ(list->GetCandidateType(1), proto::CandidateStatus::EMODJI_CANDIDATE);
  }
}

// The second candidate, "ab", equals what was typed for it. It moves to the front only if the
// first text differs from its own input: "AB" over "Ab" does, "Ab" over "Ab" does not.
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
    // Token 1 gives this state the input "Ab", while the second state keeps token 0 with the input
    // "ab". With the same token for both, the two cases could not be told apart from a plain
    // comparison with "ab".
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
    // The 19.64 is the first candidate's -18.64 and its channel score of -1 with the sign turned.
    // For a second channel score of -30 the level is -10.36, which is above -11 but not above -10.
    // For 0 the sum is capped to 0, yet thresholds 0 and 3 still promote nothing, as they are not
    // negative.
    float second_channel;
    float threshold;
    bool promoted;
  } cases[] = {
      {0, -1000, true},  {0, 0, false},  {0, 3, false},
      {-30, -11, true},  // level -30 + 19.64
      {-30, -10, false},
  };
  for (const auto& c : cases) {
    state_lattice_.ResetFrom(0);
    // The word score of -5 must not count for the first candidate: with it the second's level
    // would be -30 + 6 = -24, below -11, and the fourth case would fail.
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

TEST_F(CandidateListReshapeTest, ClassLimitsKeepTheFirstOfEachClass) {
  // In the last case the one-character "r" carries these flags too and stays, while "qq" goes over
  // the limit of 1.
  constexpr uint16_t kExpansion = kStateConfident | kStateHasInitialToken;
  const struct {
    std::vector<ReshapeState> states;  // in list order
    // A function instead of a value, because the limits live in different messages and each case
    // is to set just its own.
    std::function<void(proto::DecoderSetting*)> set;
    std::vector<std::string> texts;
  } cases[] = {
      // A variation selector does not make a second character.
      {{{.word = "ab", .path_score = -1},
        {.word = "c", .path_score = -2},
        {.word = "de", .path_score = -3},
        {.word = "f\xEF\xB8\x8F", .path_score = -4}},
       [](proto::DecoderSetting* s) { s->set_max_non_viterbi_word_candidates(1); },
       {"ab", "c", "f\xEF\xB8\x8F"}},
      {{{.word = "p", .path_score = -1, .type = proto::CandidateStatus::AUTO_COMPLETION},
        {.word = "q", .path_score = -2}},
       [](proto::DecoderSetting* s) { s->set_max_completion_candidates(0); },
       {"q"}},
      {{{.word = "p", .path_score = -1, .flags = 0},
        {.word = "q", .path_score = -2},
        {.word = "r", .path_score = -3, .flags = 0}},
       [](proto::DecoderSetting* s) {
         // "p" and "r" have no flags and so are not confident. "p" uses up the limit of 1, the
         // confident "q" is not counted, and "r" goes.
         s->mutable_suggestion_setting()->set_max_non_confident_candidates(1);
       },
       {"p", "q"}},
      {{{.word = "pp", .path_score = -1, .flags = kExpansion},
        {.word = "qq", .path_score = -2, .flags = kExpansion},
        {.word = "r", .path_score = -3, .flags = kExpansion}},
       [](proto::DecoderSetting* s) {
         s->mutable_suggestion_setting()->set_max_initial_expansion_candidates(1);
       },
       {"pp", "r"}},
  };
  for (const auto& c : cases) {
    state_lattice_.ResetFrom(0);
    UseStates(c.states);
    // Starts again from the defaults so that the limit of the previous case is gone. That also
    // drops the choice made in the fixture's constructor, which is why the next line repeats it.
    setting_ = proto::DecoderSetting();
    setting_.set_allow_partial_viterbi_candidates(false);
    c.set(&setting_);
    std::unique_ptr<CandidateList> list = Fill();
    EXPECT_EQ(Texts(list.get()), c.texts) << c.texts.front();
  }
}

TEST_F(CandidateListReshapeTest, HighlightGoesToABetterScoredSecondWord) {
  const struct {
    int highlight_strategy;
    float second_word_score;
    // An index into the list. The highlight moves without reordering, so the texts must stay
    // "first", "second" in the three cases.
    uint32_t highlighted;
  } cases[] = {
      {1, 2, 1},
      {1, -1, 0},  // not above the threshold 0
      {0, 2, 0},
  };
  for (const auto& c : cases) {
    state_lattice_.ResetFrom(0);
    // The confident path leads only by its bonus, which the highlight
    // comparison leaves out.
    UseStates({{.word = "first", .path_score = -5, .type = kConfidentKind},
               {.word = "second",
                .path_score = -1,
                .flags = kStateConfident | kStateFullWord,
                .word_score = c.second_word_score}});
    // With strategy 1 the second word wins on the plain scores, -1 against -5, but its word score
    // must also lie above 0: 2 passes and -1 does not. Strategy 0 leaves the highlight on index 0
    // whatever the scores.
    setting_.set_candidate_highlight_strategy(
        static_cast<proto::DecoderSetting::CandidateHighlightStrategy>(c.highlight_strategy));
    std::unique_ptr<CandidateList> list = Fill();
    EXPECT_EQ(Texts(list.get()), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(list->highlighted_index(), c.highlighted)
        << c.highlight_strategy << " " << c.second_word_score;
  }
}

// Remembers what it was given.
class RecordingTwiddler : public CandidateListTwiddlerInterface {
 public:
  // Stores the size at the moment of the call, since the list may grow afterwards, and changes
  // nothing in the list, so the order checked later is the list's own.
  void Twiddle(const std::string& text, CandidateList* list) override {
    texts.push_back(text);
    sizes.push_back(list->GetCandidateCount());
  }
  std::vector<std::string> texts;
  std::vector<int> sizes;
};

TEST_F(CandidateListReshapeTest, UserWordOvertakesAPathAheadOnlyByItsBonus) {
  for (const bool user_word : {true, false}) {
    state_lattice_.ResetFrom(0);
    UseStates({{.word = "x", .end = 1},
               {.word = "y", .start = 1, .token = 2},
               {.word = "u",
                .path_score = -1,
                .flags = static_cast<uint16_t>(kStateConfident |
                                               (user_word ? kStateUserScorePresent : 0))}});
    // Built anew in each round, because its paths hold pointers to states of the lattice that was
    // just refilled.
    FixedPathsViterbiDecoder viterbi;
    viterbi.AddPath(2, {-3.0f, 0, {State("x"), State("y")}});
    // The bonus puts "xy" first although its score of -3 is worse than the -1 of "u". When "u" has
    // a user score the bonus no longer protects the path, and -1 against -3 decides.
    setting_.set_boost_viterbi_candidates(true);
    setting_.set_max_multi_state_viterbi_candidates(1);
    RecordingTwiddler twiddler;
    std::unique_ptr<CandidateList> list = Fill(&viterbi, &twiddler);
    const std::vector<std::string> expected =
        user_word ? std::vector<std::string>{"u", "xy"} : std::vector<std::string>{"xy", "u"};
    EXPECT_EQ(Texts(list.get()), expected);
    // The twiddler sees the path candidates only, with the input of the
    // first one token by token.
    EXPECT_EQ(twiddler.texts, std::vector<std::string>{"ab"});
    EXPECT_EQ(twiddler.sizes, std::vector<int>{1});
  }
}

TEST_F(CandidateListReshapeTest, OffensivePathsOutOfTheVocabularyGoButNeverAll) {
  // The three texts are known and offensive alike, so whatever stays does so for another reason
  // than the model's answer.
  const OffensiveWordsModel model({"xy", "w", "s"}, {"xy", "w", "s"});
  generation_model_ = &model;
  // Leaves room for paths of several states, so that a missing "xy" is the work of the offensive
  // filter and not of this limit.
  setting_.set_max_multi_state_viterbi_candidates(5);
  const ReshapeState x = {.word = "x", .end = 1, .flags = 0};
  const ReshapeState y = {.word = "y", .start = 1, .flags = 0, .token = 2};
  const struct {
    std::vector<ReshapeState> states;
    std::vector<std::vector<std::string>> paths;  // best first
    std::vector<std::string> texts;
  } cases[] = {
      // "w" is a word of the vocabulary and "s" no path: both stay.
      {{x,
        y,
        {.word = "w", .path_score = -2, .flags = kStateFullWord},
        {.word = "s", .path_score = -3}},
       {{"x", "y"}, {"w"}},
       {"w", "s"}},
      // Removing "xy" would leave nothing.
      {{x, y}, {{"x", "y"}}, {"xy"}},
  };
  for (const auto& c : cases) {
    state_lattice_.ResetFrom(0);
    UseStates(c.states);
    FixedPathsViterbiDecoder viterbi;
    float score = 0;
    for (const std::vector<std::string>& words : c.paths) {
      // The score is lowered before use: the first path gets -1 and the second -2, which keeps the
      // table's best-first order.
      ViterbiDecoder::Path path{--score, 0, {}};
      for (const std::string& word : words) path.states.push_back(State(word));
      viterbi.AddPath(2, std::move(path));
    }
    std::unique_ptr<CandidateList> list = Fill(&viterbi);
    EXPECT_EQ(Texts(list.get()), c.texts) << c.texts.front();
  }
}

}  // namespace
}  // namespace i18n_input::engine::hmm
