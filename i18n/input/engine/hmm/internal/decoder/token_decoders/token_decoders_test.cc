/*
 * Runs the depth-first and the breadth-first token decoder through the same parameterized tests,
 * each over a dictionary of the form it can search. The fixture enrolls a dictionary image, takes
 * input edges one at a time and makes the decoder by its registered name; a test then calls
 * DecodeFrom and reads the kept edges from the token lattice. Settings have to be filled in before
 * the decoder is made, as they are handed over at that point. Failing look-ups are tested
 * separately, on the breadth-first decoder alone, with a scripted dictionary and iterator.
 */
#include <stdint.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/bfs_token_decoder.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/token_decoder.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/token_decoder_base.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/token_selection_manager.h"
#include "i18n/input/engine/hmm/internal/edges/input_edge.h"
#include "i18n/input/engine/hmm/internal/edges/separator_manager.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_manager.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/token_dictionary_manager.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_best_path_recorder.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/input_method_dictionaries/forward_token_dictionary_writer.h"
#include "testing/fixtures/log_capture.h"
#include "testing/fixtures/scratch_dir.h"
#include "testing/input_method_dictionaries/token_dictionary_images.h"

namespace i18n_input::engine::hmm {
namespace token_decoders_test {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

constexpr int kCategory = 1;
constexpr int16_t kLanguage = 5;
constexpr uint64_t kA = token_utils::WithCategory(1, kCategory);
constexpr uint64_t kAB = token_utils::WithCategory(2, kCategory);
constexpr uint64_t kB = token_utils::WithCategory(3, kCategory);
constexpr uint64_t kInitialX = token_utils::WithCategory(4 | token_utils::kInitialBit, kCategory);

struct DecoderTokens {
  std::string text;
  uint64_t id;
};

// Each decoder reads a dictionary it can search: the depth-first one a trie
// dictionary (keys stored reversed), the breadth-first one a forward
// dictionary.
std::string DecoderTokenImage(const std::string& decoder, std::vector<DecoderTokens> tokens,
                              int language) {
  // Keys are stored back to front: "ab" is written as "ba", the same end-first order in which
  // paths list their edges.
  if (decoder == "TokenDecoder") {
    std::vector<std::pair<std::string, uint64_t>> keys;
    for (const DecoderTokens& t : tokens) keys.emplace_back(std::string(t.text.rbegin(), t.text.rend()), t.id);
    return tolva_testing::TrieTokenDictionaryImage(kCategory, language, keys);
  }
  // The forward dictionary image is built from keys in index order, whatever order the test lists
  // them in: b (3), a (1) becomes a, b.
  std::sort(tokens.begin(), tokens.end(),
            [](const DecoderTokens& a, const DecoderTokens& b) { return token_utils::GetIndex(a.id) < token_utils::GetIndex(b.id); });
  std::vector<std::pair<std::string, uint64_t>> keys;
  for (const DecoderTokens& t : tokens) keys.emplace_back(t.text, t.id);
  return tolva_testing::ForwardTokenDictionaryImage(
      tolva_testing::ForwardTokenSpecOf(kCategory, language, keys));
}

// Tests that loop over cases enroll a dictionary and make a decoder per case, while the lattice
// and the separators stay, so they reset those themselves where a case changes them.
class TokenDecodersTest : public testing::TestWithParam<std::string> {
 protected:
  TokenDecodersTest() {
    input_.set_max_in_edge_num(8);
    decoder_setting_.set_token_lattice_max_in_edge_num(8);
  }

  void UseTokens(const std::vector<DecoderTokens>& tokens, int language = kLanguage) {
    // A new id for each call keeps the earlier images in place; the setting below is enrolled
    // again under the same keys and now names only the new one.
    const std::string id = "tokens" + std::to_string(++enrolled_);
    ASSERT_TRUE(data_.EnrollData(
        id, DataInfo(proto::TOKEN_DICTIONARY_DATA, dir_.Write(id, DecoderTokenImage(GetParam(), tokens, language)))));
    proto::TokenDictionaryDataSetting setting;
    setting.add_data_id(id);
    // Enrolled for default_user while tokens_ is made for user u, so the manager has to take the
    // default user's setting.
    ASSERT_TRUE(settings_.EnrollSetting("E", "default_user", proto::TOKEN_DICTIONARY_DATA_SETTING,
                                        setting.SerializeAsString()));
    ASSERT_TRUE(tokens_.RefreshData());
  }
  void AddInput(int16_t start, int16_t end, const std::string& text, float score, float second,
                bool confident = true, InputType type = KEY_INPUT, int32_t language = kUnknownLanguage) {
    // A failed ASSERT returns from this helper only, so the calling test would run on with the
    // edge missing.
    ASSERT_TRUE(input_.AddEdge(
        InputEdge(score, second, confident, type, text, text, -1, language, start, end)));
  }
  // Made by name, configured and given the token dictionary.
  std::unique_ptr<TokenDecoderBase> Decoder() {
    absl::StatusOr<std::unique_ptr<TokenDecoderBase>> decoder =
        TokenDecoderBaseRegisterer::CreateByName(GetParam(), input_, separators_, &path_recorder_,
                                                 &score_recorder_, token_setting_);
    // EXPECT rather than ASSERT, as ASSERT cannot be used in a function that returns a value;
    // callers check for null instead.
    EXPECT_TRUE(decoder.ok()) << decoder.status();
    if (!decoder.ok()) return nullptr;
    (*decoder)->ResetDecoderSetting(decoder_setting_);
    (*decoder)->SetTokenDictionary(&tokens_);
    return std::move(*decoder);
  }
  // Input edges a (0 -> 1) and b (1 -> 2) and the tokens a, ab and b.
  void UseABInput(bool with_tokens = true) {
    if (with_tokens) UseTokens({{"a", kA}, {"ab", kAB}, {"b", kB}});
    AddInput(0, 1, "a", -1, -2);
    AddInput(1, 2, "b", -3, -4);
  }
  // (start, id) of the kept token edges ending at the vertex.
  static std::vector<std::pair<int, uint64_t>> TokensAt(const TokenDecoderBase& decoder, int v) {
    std::vector<std::pair<int, uint64_t>> tokens;
    for (size_t i = 0; i < decoder.token_lattice().in_edge_size(v); ++i) {
      const TokenEdge& edge = decoder.token_lattice().in_edge_at(v, i);
      tokens.emplace_back(edge.start_vertex, edge.value.token_id());
    }
    return tokens;
  }
  // The pointer leads into the decoder's token lattice, so the tests look the token up again after
  // each further DecodeFrom; null if no kept edge at the vertex has the id.
  static const TokenEdge* FindToken(const TokenDecoderBase& decoder, int v, uint64_t id) {
    for (size_t i = 0; i < decoder.token_lattice().in_edge_size(v); ++i) {
      const TokenEdge& edge = decoder.token_lattice().in_edge_at(v, i);
      if (edge.value.token_id() == id) return &edge;
    }
    return nullptr;
  }

  tolva_testing::ScratchDir dir_;
  DataManager data_;
  SettingManager settings_;
  TokenDictionaryManager tokens_{&data_, &settings_, "E", "u", /*is_forward_order=*/false};
  int enrolled_ = 0;
  InputLattice input_;
  SeparatorManager separators_;
  lib::lattice::LatticeBestPathToEndRecorder path_recorder_{8};
  lib::lattice::LatticeBestPathToEndRecorder score_recorder_{8};
  proto::TokenDecoderSetting token_setting_;
  proto::DecoderSetting decoder_setting_;
};

// b runs from 1 to 2, so it needs a token ending at vertex 1 first, and a is the only one; ab runs
// from 0 to 2 and needs none. The separator at 1 stops ab, which would cross it, but not a, which
// ends there, or b, which starts there.
TEST_P(TokenDecodersTest, TokensStartOnlyWhereTheTokenLatticeArrivedAndStopAtSeparators) {
  const struct {
    const char* name;
    std::vector<DecoderTokens> tokens;
    bool separator_at_1;
    std::vector<std::pair<int, uint64_t>> at1;
    std::vector<std::pair<int, uint64_t>> at2;
  } cases[] = {
      {"a, b and ab", {{"a", kA}, {"ab", kAB}, {"b", kB}}, false, {{0, kA}}, {{1, kB}, {0, kAB}}},
      // Vertex 1 is not reached: no b from there.
      {"no a", {{"ab", kAB}, {"b", kB}}, false, {}, {{0, kAB}}},
      {"separator at 1", {{"a", kA}, {"ab", kAB}, {"b", kB}}, true, {{0, kA}}, {{1, kB}}},
  };
  UseABInput(/*with_tokens=*/false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UseTokens(c.tokens);
    // Clears what an earlier case may have set, as separators_ is shared by all of them.
    separators_.reset_separator_from(1);
    if (c.separator_at_1) separators_.set_separator_at(1, TOKEN_SEPARATOR);
    std::unique_ptr<TokenDecoderBase> decoder = Decoder();
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->DecodeFrom(0), 0);
    EXPECT_THAT(TokensAt(*decoder, 1), UnorderedElementsAreArray(c.at1));
    EXPECT_THAT(TokensAt(*decoder, 2), UnorderedElementsAreArray(c.at2));
  }
}

// With the field set, the breadth-first decoder starts tokens at vertex 0 or at a separator.
// Without a separator at 1 it thus drops b and keeps ab; with one, ab would cross it and b may
// start, so both decoders end up with b alone.
TEST_P(TokenDecodersTest, BreadthFirstTokensStartAtSeparatorsOnlyWhenAsked) {
  token_setting_.set_tokens_start_at_separators(true);
  UseABInput();
  // The depth-first decoder does not read the field.
  const bool bfs = GetParam() == "BFSTokenDecoder";
  for (bool separator_at_1 : {false, true}) {
    SCOPED_TRACE(separator_at_1);
    separators_.reset_separator_from(1);
    if (separator_at_1) separators_.set_separator_at(1, TOKEN_SEPARATOR);
    std::unique_ptr<TokenDecoderBase> decoder = Decoder();
    ASSERT_NE(decoder, nullptr);
    decoder->DecodeFrom(0);
    if (separator_at_1) {
      EXPECT_THAT(TokensAt(*decoder, 2), ElementsAre(Pair(1, kB)));
    } else if (bfs) {
      EXPECT_THAT(TokensAt(*decoder, 2), ElementsAre(Pair(0, kAB)));
    } else {
      EXPECT_THAT(TokensAt(*decoder, 2), UnorderedElementsAre(Pair(1, kB), Pair(0, kAB)));
    }
  }
}

TEST_P(TokenDecodersTest, TokenEdgesCarryTheirPathAndItsScores) {
  UseABInput();
  std::unique_ptr<TokenDecoderBase> decoder = Decoder();
  ASSERT_NE(decoder, nullptr);
  decoder->DecodeFrom(0);
  const TokenEdge* ab = FindToken(*decoder, 2, kAB);
  ASSERT_NE(ab, nullptr);
  EXPECT_EQ(ab->start_vertex, 0);
  // Sums over the path a, b: first scores -1 + -3 = -4, second scores -2 + -4 = -6.
  EXPECT_FLOAT_EQ(ab->score, -4);
  EXPECT_FLOAT_EQ(ab->ranking_score, -6);
  EXPECT_TRUE(ab->confident);
  EXPECT_EQ(ab->value.language(), kLanguage);
  std::vector<std::string> texts;
  for (auto it = decoder->GetIterator(*ab); !it.Done(); it.Next()) texts.push_back(it.edge().text);
  EXPECT_THAT(texts, ElementsAre("b", "a"));
  // The path recorder got the edges with their ranking scores.
  EXPECT_FLOAT_EQ(path_recorder_.GetBestScoreToEnd(0), -6);

  // Decoding again from vertex 2 makes the same tokens there.
  EXPECT_EQ(decoder->DecodeFrom(2), 2);
  EXPECT_THAT(TokensAt(*decoder, 2), UnorderedElementsAre(Pair(1, kB), Pair(0, kAB)));
  EXPECT_THAT(TokensAt(*decoder, 1), ElementsAre(Pair(0, kA)));
}

TEST_P(TokenDecodersTest, SourceTokenInputBypassesTheFiltersAndMayBeNotJoinable) {
  decoder_setting_.set_enable_least_initial_pruning(true);
  // In the last case x is the path's only edge, a source token of language 0, so
  // SummarizeTokenPath sets joinable to false and the token gets kNotJoinableBit. The token a
  // comes from key input in each case, so its id stays plain.
  const struct {
    const char* name;
    InputType type;
    int16_t language;  // of the dictionary and the edge x
    std::vector<std::pair<int, uint64_t>> at1;
  } cases[] = {
      // The initial costs one unit where a costs none: filtered away.
      {"key input", KEY_INPUT, kLanguage, {{0, kA}}},
      {"source token", SOURCE_TOKEN_INPUT, kLanguage, {{0, kA}, {0, kInitialX}}},
      {"source token of language 0", SOURCE_TOKEN_INPUT, 0,
       {{0, kA}, {0, kInitialX | token_utils::kNotJoinableBit}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UseTokens({{"a", kA}, {"x", kInitialX}}, c.language);
    // Follows the case's dictionary language, so that the filter covers its tokens in each case.
    decoder_setting_.set_least_initial_filter_language(c.language);
    input_.ResetFrom(0);
    AddInput(0, 1, "a", -1, -1);
    AddInput(0, 1, "x", -2, -2, true, c.type, c.language);
    std::unique_ptr<TokenDecoderBase> decoder = Decoder();
    ASSERT_NE(decoder, nullptr);
    // Makes sure the filter exists; without it the two source token cases would pass even if
    // nothing were bypassed.
    ASSERT_EQ(decoder->filter_count(), 1u);
    decoder->DecodeFrom(0);
    EXPECT_THAT(TokensAt(*decoder, 1), UnorderedElementsAreArray(c.at1));
  }
}

TEST_P(TokenDecodersTest, SelectedTokensAloneSurviveOverTheirRange) {
  UseABInput();
  std::unique_ptr<TokenDecoderBase> decoder = Decoder();
  ASSERT_NE(decoder, nullptr);
  decoder->DecodeFrom(0);
  TokenSelectionManager selections(decoder->token_lattice());
  decoder->SetTokenSelectionManager(&selections);
  // Selecting a over 0 to 2 rules out ab, which covers the same range with another id.
  ASSERT_TRUE(selections.SelectToken(lib::lattice::Range(0, 2), TokenValue("", kA, kLanguage)));
  // A selection is applied when token edges are offered, so vertex 2 has to be decoded again
  // before it shows.
  decoder->DecodeFrom(2);
  EXPECT_EQ(FindToken(*decoder, 2, kAB), nullptr);
  // Takes the place of the selection of a over the same range, which lets ab back in.
  ASSERT_TRUE(selections.SelectToken(lib::lattice::Range(0, 2), TokenValue("", kAB, kLanguage)));
  decoder->DecodeFrom(2);
  EXPECT_NE(FindToken(*decoder, 2, kAB), nullptr);
}

TEST_P(TokenDecodersTest, OnlyTheBreadthFirstDecoderAddsUnknownTokensWhenAsked) {
  token_setting_.set_add_unknown_tokens(true);
  // No dictionary token matches the input, so what is found at vertex 1 can only be the unknown
  // token.
  UseTokens({{"a", kA}});
  // Has the best scores at vertex 1 but is not confident, so it must not be the edge the unknown
  // token is made from.
  AddInput(0, 1, "q", -1, -1, /*confident=*/false);
  AddInput(0, 1, "zz", -2, -2);
  AddInput(0, 1, "y", -3, -3);
  AddInput(1, 2, "w", -1, -1, /*confident=*/false);
  std::unique_ptr<TokenDecoderBase> decoder = Decoder();
  ASSERT_NE(decoder, nullptr);
  EXPECT_EQ(decoder->filter_count(), 1u);  // the least-unknown filter
  decoder->DecodeFrom(0);
  if (GetParam() != "BFSTokenDecoder") {
    EXPECT_THAT(TokensAt(*decoder, 1), IsEmpty());
    return;
  }
  // The first confident in-edge in lattice order.
  const InputEdge* first_confident = nullptr;
  // The lattice may keep its in-edges in another order than they were added, so the expected edge
  // is looked up rather than assumed to be zz.
  for (size_t i = 0; i < input_.in_edge_size(1) && first_confident == nullptr; ++i) {
    if (input_.in_edge_at(1, i).confident) first_confident = &input_.in_edge_at(1, i);
  }
  ASSERT_NE(first_confident, nullptr);
  // The id takes only the first character of the edge's text: for zz it is the base with z, the
  // same as for a single z.
  const uint64_t unknown = token_utils::kUnknownTokenIdBase | first_confident->text[0];
  EXPECT_THAT(TokensAt(*decoder, 1), ElementsAre(Pair(0, unknown)));
  // No confident in-edge at vertex 2: no unknown token.
  EXPECT_THAT(TokensAt(*decoder, 2), IsEmpty());
}

TEST_P(TokenDecodersTest, CorrectorAddsTransposedTokensAfterTheDecodersOwn) {
  // Typed b a; the corrector's forward dictionary knows ab.
  const uint64_t ab = kAB | token_utils::kCompleteSyllableBit;
  UseTokens({{"b", kB}});
  AddInput(0, 1, "b", -1, -1);
  AddInput(1, 2, "a", -1, -1);
  // Only this second dictionary knows ab; the manager's has b alone, so ab at vertex 2 can come
  // only from the corrector.
  tolva_testing::ForwardTokenSpec spec;
  spec.meta.set_category(kCategory);
  spec.meta.set_language(kUnknownLanguage);
  // Range 0 to 1 covers the one token pushed next, at position 0.
  spec.keys.emplace_back("ab", tolva_testing::PositionRange(0, 1));
  spec.tokens.push_back({ab, "ab"});
  std::unique_ptr<ForwardTokenDictionary> forward = tolva_testing::BuildForwardTokenDictionary(spec);
  proto::CorrectorSetting* corrector = decoder_setting_.mutable_corrector_setting();
  corrector->set_correction_model_name("LatinCorrectionModel");
  corrector->set_pruning_threshold(1);
  corrector->mutable_correction_model_setting()->set_correction_chars("ab");
  std::unique_ptr<TokenDecoderBase> decoder = Decoder();
  ASSERT_NE(decoder, nullptr);
  decoder->SetForwardOrderTokenDictionary(forward.get());
  decoder->DecodeFrom(0);
  EXPECT_THAT(TokensAt(*decoder, 1), testing::Contains(Pair(0, kB)));
  // A token made by a swap carries an extra bit in its id, so a search for plain ab would find
  // nothing.
  const TokenEdge* corrected = FindToken(*decoder, 2, ab | token_utils::kMisorderCorrectionBit);
  ASSERT_NE(corrected, nullptr);
  EXPECT_TRUE(corrected->corrected);
  EXPECT_EQ(corrected->start_vertex, 0);
  // The stored input path covers both typed letters.
  std::vector<std::string> letters;
  for (auto it = decoder->GetIterator(*corrected); !it.Done(); it.Next()) {
    letters.push_back(it.edge().text);
  }
  // The path is read from its end, so a, typed second, comes first. It keeps the typed order b, a,
  // not the corrected ab.
  EXPECT_THAT(letters, ElementsAre("a", "b"));
}

INSTANTIATE_TEST_SUITE_P(BothDecoders, TokenDecodersTest,
                         testing::Values("TokenDecoder", "BFSTokenDecoder"));

TEST(TokenDecoderBaseRegistererTest, ListsBothDecoders) {
  // ElementsAre also checks the order. The list names each registered decoder, so registering
  // another one in this binary changes it.
  EXPECT_THAT(TokenDecoderBaseRegisterer::GetNames(),
              ElementsAre("BFSTokenDecoder", "KoreanSMBFSTokenDecoder", "TokenDecoder"));
  InputLattice input;
  SeparatorManager separators;
  EXPECT_FALSE(TokenDecoderBaseRegisterer::CreateByName("NoSuchDecoder", input, separators, nullptr,
                                                        nullptr, proto::TokenDecoderSetting())
                   .ok());
}

// A breadth-first iterator that serves scripted entries at vertex 1, for
// the look-ups no real dictionary fails.
class ScriptedBFSIterator : public TokenDictionaryBFSIterator {
 public:
  struct Entry {
    std::optional<uint64_t> status;  // none: GetStatusId fails
    std::optional<uint64_t> token;   // none: GetTokenValue fails
  };
  ScriptedBFSIterator(std::vector<Entry> entries,
                      std::map<uint64_t, std::vector<lib::lattice::EdgeStub>> paths)
      : entries_(std::move(entries)), paths_(std::move(paths)) {}

  void Add(const TokenDictBFSIteratorInput&) override {}
  // Other positions put the cursor past the last entry, so Done is true at once there.
  void PrepareEntries(int position) override { cursor_ = position == 1 ? 0 : entries_.size(); }
  void ResetFrom(int) override {}
  bool GetStatusId(uint64_t* status_id) const override {
    if (!entries_[cursor_].status) return false;
    *status_id = *entries_[cursor_].status;
    return true;
  }
  // Entries may share a status id and then get the same path; an id missing from the map is the
  // failing case.
  bool GetReversedLatticeEdgePath(uint64_t status_id,
                                  std::vector<lib::lattice::EdgeStub>* path) const override {
    auto it = paths_.find(status_id);
    if (it == paths_.end()) return false;
    *path = it->second;
    return true;
  }
  bool GetPathRange(uint64_t, lib::lattice::Range*) const override { return false; }
  bool GetPathWeight(uint64_t, float*) const override { return false; }
  bool GetTokenValue(TokenValue* value) const override {
    if (!entries_[cursor_].token) return false;
    *value = TokenValue("", *entries_[cursor_].token, kLanguage);
    return true;
  }
  float GetScore() const override { return 0; }
  void Next() override { ++cursor_; }
  bool Done() const override { return cursor_ >= entries_.size(); }
  void SetPruner(BFSPrunerInterface*) override {}

 private:
  std::vector<Entry> entries_;
  std::map<uint64_t, std::vector<lib::lattice::EdgeStub>> paths_;
  size_t cursor_ = 0;
};

// Hands the scripted entries to a decoder through the normal dictionary interface. Only the
// breadth-first iterator, category, language and class name give real answers; the other calls
// report failure, null or zero.
class ScriptedTokenDictionary : public TokenDictionaryInterface {
 public:
  ScriptedTokenDictionary(std::vector<ScriptedBFSIterator::Entry> entries,
                          std::map<uint64_t, std::vector<lib::lattice::EdgeStub>> paths)
      : entries_(std::move(entries)), paths_(std::move(paths)) {}

  absl::StatusOr<uint64_t> LoadFromMemoryChunk(const MemoryChunk&, const std::string&) override {
    return absl::UnimplementedError("scripted");
  }
  std::string GetClassName() const override { return "ScriptedTokenDictionary"; }
  bool Persist(StoragePersisterInterface*) const override { return false; }
  uint64_t GetSerializedSizeInBytes() const override { return 0; }
  int GetCategory() const override { return kCategory; }
  int GetLanguage() const override { return kLanguage; }
  TokenDictionaryIterator* GetIterator() const override { return nullptr; }
  using TokenDictionaryInterface::GetBFSIterator;
  TokenDictionaryBFSIterator* GetBFSIterator() const override {
    // Each iterator gets its own copy of the script and its own cursor; the caller takes the raw
    // pointer over.
    return new ScriptedBFSIterator(entries_, paths_);
  }
  bool UpdateEncodedString(TokenValue*) const override { return false; }
  bool GetToken(const TokenValue&, std::string*) const override { return false; }
  bool GetTokenStringsFromEncodedString(int, const std::string&, int*, std::vector<std::string>*,
                                        std::vector<int>*) const override {
    return false;
  }

 private:
  std::vector<ScriptedBFSIterator::Entry> entries_;
  std::map<uint64_t, std::vector<lib::lattice::EdgeStub>> paths_;
};

// Entries in order: the first has no status id, the second no token value, and the two of status 8
// no path, one error each. Both of status 9 pass. Status 10 names in-edge 5 where vertex 1 has
// just one, so SummarizeTokenPath refuses its path.
TEST(BFSTokenDecoderTest, FailedLookUpsAreLoggedAndSkipOnlyTheirEntry) {
  InputLattice input;
  input.set_max_in_edge_num(8);
  ASSERT_TRUE(input.AddEdge(InputEdge(-1, -2, KEY_INPUT, "a", 0, 1)));
  // Status 8 has no path, status 10 names an in-edge vertex 1 does not have;
  // the two tokens of status 9 share its path.
  ScriptedTokenDictionary dictionary(
      {{std::nullopt, 1}, {7, std::nullopt}, {8, 11}, {8, 12}, {9, 13}, {9, 14}, {10, 15}},
      {{9, {{1, 0}}}, {10, {{1, 5}}}});
  SeparatorManager separators;
  lib::lattice::LatticeBestPathToEndRecorder path(8), score(8);
  BFSTokenDecoder decoder(input, separators, &path, &score, proto::TokenDecoderSetting());
  proto::DecoderSetting setting;
  setting.set_token_lattice_max_in_edge_num(8);
  decoder.ResetDecoderSetting(setting);
  decoder.SetTokenDictionary(&dictionary);
  LogCapture log;
  decoder.DecodeFrom(0);
  // Status 8 logs once per entry, so there are three path errors in all: for tokens 11, 12 and 15.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Error to get status id;", "Failed to get token value.",
                          "Fail to get path.", "Fail to get path.", "Fail to get path."));
  const TokenLattice& tokens = decoder.token_lattice();
  ASSERT_EQ(tokens.in_edge_size(1), 2u);
  EXPECT_THAT((std::vector<uint64_t>{tokens.in_edge_at(1, 0).value.token_id(),
                                     tokens.in_edge_at(1, 1).value.token_id()}),
              UnorderedElementsAre(13, 14));
  // Tokens of one status share one stored path, so two edges lead to a single entry in the
  // vertex's bucket.
  EXPECT_EQ(tokens.in_edge_at(1, 0).input_path, tokens.in_edge_at(1, 1).input_path);
  EXPECT_EQ(decoder.input_paths().bucket(1).size(), 1u);
  EXPECT_FALSE(decoder.CanPrune(0, 1, -1));
}

}  // namespace token_decoders_test
}  // namespace i18n_input::engine::hmm
