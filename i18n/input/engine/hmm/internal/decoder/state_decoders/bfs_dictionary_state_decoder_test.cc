/*
 * Runs the breadth-first dictionary decoder over small hand-built token lattices and a static
 * in-memory dictionary, and compares the states it leaves with expected tables. The tests on the
 * main fixture keep one order: enroll the words, fill the token lattice, build a decoder for one
 * setting, decode the vertices upwards, then read words and token paths back out of the state
 * lattice and the buckets. The decoder and the read-back share the fixture's lattices, buckets and
 * recorders, so these are reset before each new input. The remaining tests call the path arbiters
 * and pruners directly, passing running tags or path summaries by hand.
 */
#include "i18n/input/engine/hmm/internal/decoder/state_decoders/bfs_dictionary_state_decoder.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/state_decoders/bfs_path_arbiters.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/state_selection_manager.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/token_selection_manager.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/generation/generation_model.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_manager.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_path.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/fixtures/log_capture.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/input_method_dictionaries/word_dictionary_images.h"

namespace i18n_input::engine::hmm {
namespace bfs_dictionary_state_decoder_test {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;
using TokenPathInfo = BFSDictionaryStateDecoder::TokenPathInfo;

// The setting is enrolled under this engine and user pair and model_ is built with the same pair;
// if the two differed, the model would not be reading the setting that names the test dictionary.
const char kBfsStateEngine[] = "bfs-state";
const char kBfsStateUser[] = "default_user";

// One token edge of the lattice.
struct BfsStateToken {
  int start = 0;
  int end = 0;
  // Serves as the edge's value and as its original value, and is the piece of the dictionary key
  // that this token contributes.
  std::string text;
  bool confident = true;
  // Any non-zero count also marks the edge as corrected, so the two can't disagree.
  int16_t edits = 0;
  // Added to the base id 1, for instance to make the token an initial.
  uint64_t id_bits = 0;
  // The edge count packed into the token's own path reference, which the decoder sums for the
  // correction pruner. It is independent of end - start: a token over [0, 1) may still stand for
  // two input units.
  int input_units = 1;
};

// A state as read back: word, span, candidate type and the token texts of
// its stored path in input order.
struct BfsSeenState {
  std::string word;
  int start = 0;
  int end = 0;
  int type = 0;
  std::vector<std::string> tokens;
  // The raw state flags. They are left out of the equality below, so a test that cares about them
  // checks them by itself.
  uint16_t flags = 0;

  bool operator==(const BfsSeenState& o) const {
    return word == o.word && start == o.start && end == o.end && type == o.type &&
           tokens == o.tokens;
  }
  // Lets a failed matcher print the state in readable form instead of as raw bytes.
  friend std::ostream& operator<<(std::ostream& os, const BfsSeenState& s) {
    os << s.word << " [" << s.start << ", " << s.end << ") type " << s.type << " via";
    for (const std::string& t : s.tokens) os << " " << t;
    return os;
  }
};

// Held as plain ints to match BfsSeenState::type.
constexpr int kState = proto::CandidateStatus::STATE;
constexpr int kCompletion = proto::CandidateStatus::AUTO_COMPLETION;

// The lookup type stays unset here. Tests that don't set it expect whole-key matches only.
proto::SubStateDecoderSetting BfsSubSetting() {
  proto::SubStateDecoderSetting setting;
  setting.set_state_decoder_type(proto::SubStateDecoderSetting::BFS_DICTIONARY_STATE_DECODER);
  return setting;
}

// Holds everything the decoder points to but doesn't own. The selection managers and the separator
// manager are never filled, so no token or state is selected and vertex 0 is the one place where a
// full word may start by default.
class BfsDictionaryStateDecoderTest : public testing::Test {
 protected:
  BfsDictionaryStateDecoderTest() {
    // Both limits lie well above what the tests put on a vertex (one token edge, at most four
    // expected states), so a missing state comes from a decoder rule and not from a full lattice.
    token_lattice_.set_max_in_edge_num(8);
    state_lattice_.set_max_in_edge_num(16);
  }

  // Dictionary keys are token texts joined.
  void UseWords(const std::vector<tolva_testing::StaticWord>& words) {
    // A failed ASSERT leaves only this helper, not the calling test, which would then go on with
    // an unprepared model.
    ASSERT_TRUE(data_.EnrollData(
        "sys", DataInfo(proto::STATIC_DICTIONARY_DATA,
                        tolva_testing::ChunkOf(tolva_testing::StaticWordDictionaryImage(words)))));
    proto::DictionaryDataSetting setting;
    proto::DictionaryDataSetting::Item* item = setting.add_item();
    item->set_data_id("sys");
    item->set_dictionary_type(proto::DictionaryDataSetting::SYSTEM_DICTIONARY);
    item->set_data_source_type(proto::SYSTEM_DICTIONARY);
    ASSERT_TRUE(settings_.EnrollSetting(kBfsStateEngine, kBfsStateUser,
                                        proto::DECODING_DICTIONARY_DATA_SETTING,
                                        setting.SerializeAsString()));
    // The model was constructed while both managers were still empty, so it must be refreshed
    // after the data and the setting are enrolled; the count below confirms that the dictionary
    // was picked up.
    model_.RefreshData();
    ASSERT_EQ(model_.GetDictionaryNumber(), 1);
  }

  // Forgets every lattice, so that one test can decode several inputs.
  void SetTokens(const std::vector<BfsStateToken>& tokens) {
    // The state lattice and the buckets go together with the token lattice: stored paths are
    // resolved through the buckets into token edges, so keeping any one of them would leave
    // references into the previous input.
    token_lattice_.ResetFrom(0);
    state_lattice_.ResetFrom(0);
    buckets_.Clear();
    from_start_.ResetFrom(0);
    to_end_.ResetMaxInEdgeNum(8);
    for (const BfsStateToken& t : tokens) {
      // Tokens without extra bits share the id 1 and differ by text alone.
      const uint64_t id = 1 | t.id_bits;
      const TokenValue value(t.text, id);
      token_lattice_.AddEdge(TokenEdge(value, value, t.confident, t.edits != 0, t.edits, -1.0f,
                                       -1.0f, *lib::lattice::PackPathReference(0, t.input_units),
                                       static_cast<int16_t>(t.start), static_cast<int16_t>(t.end)));
    }
  }

  // The decoder keeps pointers into the fixture and reads the token lattice by reference. Tests
  // build a new one after SetTokens for every case, so that no iterator progress carries over from
  // the previous input.
  std::unique_ptr<BFSDictionaryStateDecoder> MakeDecoder(
      const proto::SubStateDecoderSetting& setting,
      const proto::DecoderSetting& decoder_setting = proto::DecoderSetting()) {
    return std::make_unique<BFSDictionaryStateDecoder>(
        token_lattice_, &buckets_, &state_lattice_, &model_, &separators_, &token_selections_,
        &state_selections_, &from_start_, &to_end_, setting, decoder_setting);
  }

  // The order must be ascending: a path that ends at v extends paths that ended at earlier
  // vertices, which the iterator must have seen already.
  void DecodeAll(BFSDictionaryStateDecoder* decoder) {
    for (int v = 0; v < static_cast<int>(token_lattice_.vertex_size()); ++v) {
      decoder->DecodeVertexPreViterbi(v);
    }
  }

  // Call it while the decoder that made the states is alive, because each state points back to its
  // decoder for the candidate type. The result follows the lattice's order, so tests that expect
  // several states compare without order.
  std::vector<BfsSeenState> StatesAt(int v) const {
    std::vector<BfsSeenState> seen;
    for (size_t i = 0; i < state_lattice_.in_edge_size(v); ++i) {
      const DecodingState& state = state_lattice_.in_edge_at(v, i);
      BfsSeenState s;
      EXPECT_TRUE(state.GetWord(&s.word));
      s.start = state.start_vertex;
      s.end = state.end_vertex;
      s.type = state.decoder->GetCandidateType(&state);
      s.flags = state.flags;
      // The state stores only a reference; the edges come from the bucket of its end vertex and
      // the token lattice.
      for (auto it =
               lib::lattice::PathIteratorFor(v, state.path_reference, buckets_, token_lattice_);
           !it.Done(); it.Next()) {
        // The iterator walks from the last token back to the first, so inserting at the front
        // restores input order.
        s.tokens.insert(s.tokens.begin(), it.edge().value.string());
      }
      seen.push_back(s);
    }
    return seen;
  }

  std::vector<std::string> WordsAt(int v) const {
    std::vector<std::string> words;
    for (const BfsSeenState& s : StatesAt(v)) words.push_back(s.word);
    return words;
  }

  // The declaration order matters: model_, token_selections_ and state_selections_ are constructed
  // from members declared above them, and members are destroyed in reverse order.
  DataManager data_;
  SettingManager settings_;
  GenerationModel model_{&data_, &settings_, kBfsStateEngine, kBfsStateUser,
                         proto::DECODING_DICTIONARY_DATA_SETTING};
  TokenLattice token_lattice_;
  TokenSelectionManager token_selections_{token_lattice_};
  SeparatorManager separators_;
  StateLattice state_lattice_;
  StateSelectionManager state_selections_{state_lattice_};
  BFSDictionaryStateDecoder::Buckets buckets_;
  lib::lattice::LatticeBestPathFromStartRecorder from_start_;
  lib::lattice::LatticeBestPathToEndRecorder to_end_{8};
};

// At vertex 2 the key "ab" is complete, "abc" is still a prefix, and "b" is complete but starts at
// vertex 1. The first two cases differ only in whether that late start is allowed, which adds B.
// With a completion value of 1 the cap is 2 and the single completion ABC fits; with 0 it is
// dropped while both whole-key states stay.
TEST_F(BfsDictionaryStateDecoderTest, KeysBecomeStatesOverTheirTokenPaths) {
  UseWords({{"ab", "A%B"}, {"abc", "ABC"}, {"b", "B"}, {"a", "A"}});
  // Without DecoderSetting 43 a full word starts only at 0 or at a hard
  // separator. DecoderSetting 31 caps the completions per vertex at twice
  // its value; negative lets all through.
  const struct {
    proto::SubStateDecoderSetting::LookupType lookup;
    bool full_words_anywhere;
    int max_completions;
    std::vector<BfsSeenState> at2;
  } cases[] = {
      {proto::SubStateDecoderSetting::EXACT_MATCH, false, -1, {{"AB", 0, 2, kState, {"a", "b"}}}},
      {proto::SubStateDecoderSetting::EXACT_MATCH,
       true,
       -1,
       {{"AB", 0, 2, kState, {"a", "b"}}, {"B", 1, 2, kState, {"b"}}}},
      {proto::SubStateDecoderSetting::PREFIX,
       true,
       -1,
       {{"AB", 0, 2, kState, {"a", "b"}},
        {"ABC", 0, 2, kCompletion, {"a", "b"}},
        {"B", 1, 2, kState, {"b"}}}},
      {proto::SubStateDecoderSetting::PREFIX,
       true,
       1,
       {{"AB", 0, 2, kState, {"a", "b"}},
        {"ABC", 0, 2, kCompletion, {"a", "b"}},
        {"B", 1, 2, kState, {"b"}}}},
      {proto::SubStateDecoderSetting::PREFIX,
       true,
       0,
       {{"AB", 0, 2, kState, {"a", "b"}}, {"B", 1, 2, kState, {"b"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.lookup << " " << c.full_words_anywhere << " " << c.max_completions);
    SetTokens({{0, 1, "a"}, {1, 2, "b"}, {2, 3, "c"}});
    proto::SubStateDecoderSetting setting = BfsSubSetting();
    setting.set_lookup_type(c.lookup);
    // The dictionary stores "A%B" for the key "ab"; the expected "AB" shows that the string is
    // removed when the word is read.
    setting.add_field_19("%");
    proto::DecoderSetting decoder_setting;
    decoder_setting.set_segment_by_viterbi(c.full_words_anywhere);
    decoder_setting.set_max_completion_candidates(c.max_completions);
    std::unique_ptr<BFSDictionaryStateDecoder> decoder = MakeDecoder(setting, decoder_setting);
    // No confident-token ratio: no arbiter, every path may complete.
    EXPECT_EQ(decoder->path_arbiter(), nullptr);
    DecodeAll(decoder.get());
    EXPECT_THAT(StatesAt(2), UnorderedElementsAreArray(c.at2));
    EXPECT_THAT(StatesAt(3), testing::Contains(BfsSeenState{"ABC", 0, 3, kState, {"a", "b", "c"}}));
    for (const BfsSeenState& s : StatesAt(2)) {
      // The exact-key flag and the candidate type must agree in both directions: set for STATE,
      // clear for a completion.
      EXPECT_EQ((s.flags & kStateExactKey) != 0, s.type == kState) << s;
      EXPECT_NE(s.flags & kStateConfident, 0) << s;
    }
    // SetTokens has reset this recorder, so a score above the minimum can only come from the state
    // that reached vertex 3 in this run.
    EXPECT_GT(from_start_.GetBestScoreFromStart(3),
              lib::lattice::LatticeBestPathFromStartRecorder::kMinScore);
    // An arbitrary start value that must come back unchanged, since this decoder adds nothing
    // after the search.
    int changed = 5;
    decoder->DecodeFromPostViterbi(0, &changed);
    EXPECT_EQ(changed, 5);
  }
}

// The comparison is strict. Half of four tokens is 2, so three confident tokens pass (2 < 3),
// while exactly two fail (2 < 2 is false).
TEST_F(BfsDictionaryStateDecoderTest, NormalArbiterCompletesOnlyPathsWithEnoughConfidentTokens) {
  UseWords({{"abcde", "ABCDE"}});
  // r = 0.5 over four tokens: 0.5 * 4 < confident tokens.
  const struct {
    std::vector<bool> confident;
    bool completes;
  } cases[] = {
      {{true, true, true, true}, true},
      {{true, false, true, true}, true},
      {{true, false, true, false}, false},
      {{false, false, false, false}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.confident));
    std::vector<BfsStateToken> tokens;
    for (int i = 0; i < 4; ++i) {
      tokens.push_back({i, i + 1, std::string(1, static_cast<char>('a' + i)), c.confident[i]});
    }
    SetTokens(tokens);
    proto::SubStateDecoderSetting setting = BfsSubSetting();
    setting.set_lookup_type(proto::SubStateDecoderSetting::PREFIX);
    setting.set_field_10(0.5f);
    std::unique_ptr<BFSDictionaryStateDecoder> decoder = MakeDecoder(setting);
    ASSERT_NE(dynamic_cast<const NormalDecodingPathArbiter*>(decoder->path_arbiter()), nullptr);
    DecodeAll(decoder.get());
    // The only key has five letters, so after four tokens there is no whole-key match and any word
    // at vertex 4 must be a completion.
    EXPECT_EQ(WordsAt(4),
              c.completes ? std::vector<std::string>{"ABCDE"} : std::vector<std::string>{});
  }
}

// Each case decodes a single token whose key is in the dictionary, so a missing "A" means that the
// path was dropped. Both correction cases with the Latin pruner span [0, 1); only the input units
// change the verdict, as one unit allows no correction and two allow one. An unsure initial is
// dropped only when a pinyin optimization level is on, and a confident one survives even then.
TEST_F(BfsDictionaryStateDecoderTest, StatePrunerAndInitialFilterDropPaths) {
  UseWords({{"a", "A"}});
  const struct {
    const char* name;
    BfsStateToken token;
    std::string pruner;
    proto::DecoderSetting::PinyinInitialOptimizationLevel level;
    bool kept;
  } cases[] = {
      {"plain", {0, 1, "a"}, "", proto::DecoderSetting::NONE, true},
      {"one unit, one correction",
       {0, 1, "a", true, 1},
       "LatinPathBasedStatePruner",
       proto::DecoderSetting::NONE,
       false},
      {"two units, one correction",
       {0, 1, "a", true, 1, 0, 2},
       "LatinPathBasedStatePruner",
       proto::DecoderSetting::NONE,
       true},
      {"correction without a pruner", {0, 1, "a", true, 1}, "", proto::DecoderSetting::NONE, true},
      {"unsure initial, no pinyin rule",
       {0, 1, "a", false, 0, token_utils::kInitialBit},
       "",
       proto::DecoderSetting::NONE,
       true},
      {"unsure initial",
       {0, 1, "a", false, 0, token_utils::kInitialBit},
       "",
       proto::DecoderSetting::MODERATE_OPTIMIZATION,
       false},
      {"unsure initial, high",
       {0, 1, "a", false, 0, token_utils::kInitialBit},
       "",
       proto::DecoderSetting::HIGH_OPTIMIZATION,
       false},
      {"confident initial",
       {0, 1, "a", true, 0, token_utils::kInitialBit},
       "",
       proto::DecoderSetting::MODERATE_OPTIMIZATION,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetTokens({c.token});
    proto::SubStateDecoderSetting setting = BfsSubSetting();
    if (!c.pruner.empty()) setting.set_path_based_pruning_arbiter_name(c.pruner);
    proto::DecoderSetting decoder_setting;
    decoder_setting.set_pinyin_initial_optimization_level(c.level);
    std::unique_ptr<BFSDictionaryStateDecoder> decoder = MakeDecoder(setting, decoder_setting);
    DecodeAll(decoder.get());
    EXPECT_EQ(WordsAt(1), c.kept ? std::vector<std::string>{"A"} : std::vector<std::string>{});
  }
}

// The path over "a" and "b" contains an initial, so its states over span length 2 compete for the
// capped places. With a capacity of 1, X1 (10) stays and X2 (90) goes, so the lower number in the
// word table ranks better. A capacity of 0 means no cap, not an empty result.
TEST_F(BfsDictionaryStateDecoderTest, InitialPathsKeepTheBestStatesPerSpan) {
  UseWords({{"a", "A"},
            {"ab", "X1", 0, 10},
            {"ab", "X2", 0, 90},
            {"b", "Y1", 0, 10},
            {"b", "Y2", 0, 90}});
  const struct {
    int capacity;
    std::vector<std::string> at2;
  } cases[] = {
      {0, {"X1", "X2", "Y1", "Y2"}},
      // Only paths of more than one token share the cap.
      {1, {"X1", "Y1", "Y2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capacity);
    SetTokens({{0, 1, "a", true, 0, token_utils::kInitialBit}, {1, 2, "b"}});
    proto::SubStateDecoderSetting setting = BfsSubSetting();
    setting.set_field_20(c.capacity);
    proto::DecoderSetting decoder_setting;
    // Y1 and Y2 start at vertex 1, which is neither 0 nor a separator, so without this they would
    // be missing for a reason unrelated to the cap.
    decoder_setting.set_segment_by_viterbi(true);
    std::unique_ptr<BFSDictionaryStateDecoder> decoder = MakeDecoder(setting, decoder_setting);
    DecodeAll(decoder.get());
    EXPECT_THAT(WordsAt(2), testing::UnorderedElementsAreArray(c.at2));
  }
}

TEST_F(BfsDictionaryStateDecoderTest, AnUnknownPrunerNameIsLoggedAndLeavesNone) {
  UseWords({{"a", "A"}});
  // One correction over one input unit is just what LatinPathBasedStatePruner would drop, so the
  // "A" expected at the end proves that no pruner took over for the unknown name.
  SetTokens({{0, 1, "a", true, 1}});
  proto::SubStateDecoderSetting setting = BfsSubSetting();
  setting.set_path_based_pruning_arbiter_name("GreekPathBasedStatePruner");
  // Must exist before the decoder is built, because the error is logged during construction.
  LogCapture log;
  std::unique_ptr<BFSDictionaryStateDecoder> decoder = MakeDecoder(setting);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Invalid path based pruning arbiter name: GreekPathBasedStatePruner"));
  EXPECT_EQ(decoder->path_based_state_pruner(), nullptr);
  DecodeAll(decoder.get());
  EXPECT_THAT(WordsAt(1), ElementsAre("A"));
}

TEST_F(BfsDictionaryStateDecoderTest, APathTooLongToReferenceMakesNoState) {
  // A path reference counts at most 255 edges: one more would be stored
  // under a count that names a shorter run.
  UseWords({{std::string(255, 'a'), "W255"}, {std::string(256, 'a'), "W256"}});
  std::vector<BfsStateToken> tokens;
  // The same letter at every step gives exactly one token path from vertex 0 to each vertex.
  for (int i = 0; i < 256; ++i) tokens.push_back({i, i + 1, "a"});
  SetTokens(tokens);
  std::unique_ptr<BFSDictionaryStateDecoder> decoder = MakeDecoder(BfsSubSetting());
  LogCapture log;
  DecodeAll(decoder.get());
  const std::vector<BfsSeenState> at255 = StatesAt(255);
  // One state only: W256 would also show up here as a completion if prefixes were matched.
  ASSERT_EQ(at255.size(), 1u);
  EXPECT_EQ(at255[0].word, "W255");
  EXPECT_EQ(at255[0].tokens.size(), 255u);
  // W255 would also fit from vertex 1 to 256, but a full word may not start there under the
  // default setting, so the unsaved path of W256 leaves the vertex empty.
  EXPECT_THAT(WordsAt(256), IsEmpty());
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Can't save a token path of 256 edges ending at 256."));
}

// The cases sit on the limits of the bands: the highest allowed count passes and one more is
// pruned. Zero input units behave like two to four, so one correction passes and two don't.
TEST(BfsPathArbitersTest, LatinPrunerAllowsCorrectionsByInputLength) {
  const struct {
    int units;
    int corrections;
    bool pruned;
  } cases[] = {
      {1, 0, false}, {1, 1, true}, {3, 1, false}, {3, 2, true},
      {5, 2, false}, {5, 3, true}, {0, 1, false}, {0, 2, true},
  };
  LatinPathBasedStatePruner pruner;
  for (const auto& c : cases) {
    TokenPathInfo info;
    info.input_units = c.units;
    info.corrections = c.corrections;
    EXPECT_EQ(pruner.ShouldPrune(info), c.pruned) << c.units << " " << c.corrections;
  }
}

// Vertex 1 holds a confident edge (index 0) and an unsure one (index 1).
class BfsArbiterLatticeTest : public testing::Test {
 protected:
  BfsArbiterLatticeTest() {
    lattice_.set_max_in_edge_num(4);
    const TokenValue value("a", 1);
    lattice_.AddEdge(TokenEdge(value, value, true, -1, -1, 0, 0, 1));
    lattice_.AddEdge(TokenEdge(value, value, false, -1, -2, 0, 0, 1));
    // Puts the last vertex at 5, which the lazy arbiter measures its offset from.
    lattice_.AddEdge(TokenEdge(value, value, true, -1, -1, 0, 4, 5));
  }
  BFSIteratorInput Input(bool confident, const std::string& text = "a") {
    // A deque doesn't move its earlier elements when it grows at the back, so an input that refers
    // to its text stays valid while later inputs are made.
    texts_.push_back(text);
    BFSIteratorInput input;
    input.from = 0;
    input.to = 1;
    input.text = texts_.back();
    // Finds the index by checking the first edge's confidence, so it gives the right edge
    // whichever of the two the lattice puts first.
    input.edge_id = lattice_.in_edge_at(1, 0).confident == confident ? 0 : 1;
    return input;
  }

  TokenLattice lattice_;
  std::deque<std::string> texts_;
};

TEST_F(BfsArbiterLatticeTest, LazyArbiterMatchesPrefixesOnlyAtItsVertex) {
  LazyDecodingPathArbiter arbiter(lattice_, 0.5f, /*offset=*/1);
  unsigned tag = 0;
  // A tag is the running summary of a path: it starts at 0 and each input turns it into the next
  // one, as the iterator would do along a path.
  for (int i = 0; i < 2; ++i) tag = arbiter.GetNewTag(tag, Input(true));
  EXPECT_EQ(BFSTagTokens(tag), 2u);
  EXPECT_EQ(BFSTagConfidentTokens(tag), 2u);
  // The lattice's last vertex is 5.
  EXPECT_FALSE(arbiter.ShouldTriggerPrefixMatch(5, tag));
  // The arbiter fires only at last vertex minus offset, 5 - 1 = 4, and the confidence rule must
  // hold as well: 0.5 * 2 = 1 is below 2.
  EXPECT_TRUE(arbiter.ShouldTriggerPrefixMatch(4, tag));
  EXPECT_FALSE(arbiter.ShouldTriggerPrefixMatch(3, tag));
  // Two of four confident: 0.5 * 4 is not below 2.
  for (int i = 0; i < 2; ++i) tag = arbiter.GetNewTag(tag, Input(false));
  EXPECT_EQ(BFSTagTokens(tag), 4u);
  EXPECT_FALSE(arbiter.ShouldTriggerPrefixMatch(4, tag));
}

// One change of kind is allowed in either direction and a second is refused: IIS and SII change
// once, while ISI and SIS would change back. The two kinds of input share edge and confidence, so
// the arbiter can tell them apart only by their text.
TEST_F(BfsArbiterLatticeTest, PinyinArbiterSwitchesBetweenInitialsAndSyllablesOnce) {
  const std::string initial = "b\xFF";
  // Inputs as I(nitial) and S(yllable); the last one is refused or not.
  const struct {
    std::string sequence;
    bool last_accepted;
  } cases[] = {
      {"IIS", true}, {"ISS", true}, {"ISI", false}, {"SSI", true}, {"SII", true}, {"SIS", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sequence);
    PinyinInitialPathArbiter arbiter(std::make_unique<NormalDecodingPathArbiter>(lattice_, 0.5f));
    unsigned tag = 0;
    bool accepted = true;
    for (char k : c.sequence) {
      const BFSIteratorInput input = Input(true, k == 'I' ? initial : "a");
      accepted = arbiter.ShouldAppendInput(tag, input);
      // A refused input must not enter the tag, since the path doesn't grow by it.
      if (accepted) tag = arbiter.GetNewTag(tag, input);
    }
    EXPECT_EQ(accepted, c.last_accepted);
    // The inner arbiter keeps counting.
    EXPECT_EQ(BFSTagConfidentTokens(tag), c.sequence.size() - (accepted ? 0 : 1));
  }
}

// The calls depend on each other, because CanPrune also records the best weight per vertex. The
// first call sets the best to vertex 2 at -1.5, so with a beam of 3 the limit is -4.5: -9 is
// pruned and -4 is kept.
TEST(BfsPathArbitersTest, PathPrunerKeepsPathsWithinTheBeamOfTheBest) {
  BFSPathPruner pruner(3);
  EXPECT_FALSE(pruner.CanPrune(0, 2, -1.5f));
  EXPECT_TRUE(pruner.CanPrune(0, 2, -9.0f));
  EXPECT_FALSE(pruner.CanPrune(0, 2, -4.0f));
  // Best to 3: -1.5 - 1 = -2.5; through vertex 1 (best 0) -8 falls short.
  EXPECT_FALSE(pruner.CanPrune(2, 3, -1.0f));
  // The new weight is added to the best at the start vertex: 0 - 8 = -8, below the limit of -2.5 -
  // 3 = -5.5.
  EXPECT_TRUE(pruner.CanPrune(1, 3, -8.0f));
  pruner.ResetFrom(2);
  // The reset forgot the best at vertex 2, so the weight pruned earlier is now the first one there
  // and sets the best itself.
  EXPECT_FALSE(pruner.CanPrune(0, 2, -9.0f));
}

}  // namespace bfs_dictionary_state_decoder_test
}  // namespace i18n_input::engine::hmm
