/*
 * Checks the pinyin correction model against hand-made typed input: which corrected spellings it
 * proposes at a vertex, which corrected tokens it keeps, and how a small bigram model ranks them.
 * Most tests go through a driver that owns the input lattice, separators, vertex map, correction
 * lattice and model, and moves them on together. At each vertex the order is to add the keys,
 * correct the vertex, feed the exact tokens that end there and then rank the corrected ones.
 * Vertices go upward from 1, since anchors and token paths at one vertex build on those before it.
 * One test runs the model inside the real auto-corrector instead.
 */
#include "i18n/input/engine/hmm/internal/corrector/pinyin_correction_model.h"

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "absl/strings/str_split.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/corrector/auto_corrector.h"
#include "i18n/input/engine/hmm/internal/corrector/correction_model_utils.h"
#include "i18n/input/engine/hmm/internal/corrector/correction_models_testing.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/array_bigram_model_reader.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/word_id_table.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "testing/input_method_models/array_bigram_model_writer.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace i18n_input::engine::hmm {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::FloatEq;
using ::testing::IsEmpty;

constexpr int32_t kZh = 16;
// Added once to the summed scores of the units an edit uses. For example, "sh" typed at -2 gives
// "shn" at -2 - 5 = -7.
constexpr float kPinyinPenalty = -5;
constexpr int kSyllableCategory = 1;

// Word ids of the test model.
constexpr uint32_t kPyStart = 0, kPyEnd = 1, kPyUnk = 2, kPyNi = 3, kPyHao = 4, kPyHai = 5,
                   kPyNone = 6;

// After ni, hao is likely (a bigram) and hai unlikely (backoff); alone, hai
// is the likelier.
std::string PinyinBigramImage() {
  // Costs count against a word, so a lower one is likelier. After ni, hao costs 10 by its bigram,
  // while hai has none and pays ni's backoff plus its own cost, 50 + 20 = 70. Alone, hai costs 20
  // against 100 for hao. The ranking tests rest on this reversal.
  WordIDTable table;
  EXPECT_TRUE(table.SetWordsWithID(std::vector<std::pair<std::string, uint32_t>>{
      {"<s>", kPyStart}, {"</s>", kPyEnd}, {"<unk>", kPyUnk}, {"ni", kPyNi}, {"hao", kPyHao},
      {"hai", kPyHai}}));
  // The highest id that has a word. kPyNone lies one above it and has neither a word nor a cost.
  table.SetSpecialWordID(WordIDTable::MAX_TERM_ID, kPyHai);
  table.SetSpecialWordID(WordIDTable::SENTENCE_START_ID, kPyStart);
  table.SetSpecialWordID(WordIDTable::SENTENCE_END_ID, kPyEnd);
  table.SetSpecialWordID(WordIDTable::UNK_ID, kPyUnk);
  table.SetSpecialWordID(WordIDTable::NONE_ID, kPyNone);
  // Six entries, for the ids 0 to 5. A new word needs a larger count here and a new highest id
  // above.
  tolva_testing::ArrayBigramCosts costs(6);
  costs.SetUnigram(kPyUnk, 150);
  costs.SetUnigram(kPyNi, 30, /*backoff=*/50);
  costs.SetUnigram(kPyHao, 100);
  costs.SetUnigram(kPyHai, 20);
  costs.SetBigram(kPyNi, kPyHao, 10);
  return tolva_testing::MakeArrayBigramModel(table, costs);
}

// Spells each syllable token as its encoded text, in the syllable category
// only.
class SyllableSpellings : public TokenDictionaryInterface {
 public:
  std::string GetClassName() const override { return "SyllableSpellings"; }
  bool Persist(StoragePersisterInterface*) const override { return false; }
  uint64_t GetSerializedSizeInBytes() const override { return 0; }
  int GetCategory() const override { return kSyllableCategory; }
  int GetLanguage() const override { return kZh; }
  // No iterator is offered: this dictionary can spell a given token but not look one up.
  TokenDictionaryIterator* GetIterator() const override { return nullptr; }
  bool UpdateEncodedString(TokenValue*) const override { return false; }
  bool GetToken(const TokenValue&, std::string*) const override { return false; }
  bool GetTokenStringsFromEncodedString(int category, const std::string& encoded, int* position,
                                        std::vector<std::string>* tokens,
                                        std::vector<int>* languages) const override {
    // Another category or an empty text fails before the outputs are touched. A pruning case
    // relies on this with category 2.
    if (category != kSyllableCategory || encoded.empty()) return false;
    // "a|b" spells two tokens.
    for (const absl::string_view part : absl::StrSplit(encoded, '|')) {
      // Results are appended, so whatever the caller already had in the two vectors stays in
      // front.
      tokens->emplace_back(part);
      languages->push_back(kZh);
    }
    *position = static_cast<int>(encoded.size());
    return true;
  }
};

// By default a complete syllable. Tests pass other bits or another category to get values the
// model is expected to refuse.
TokenValue Syllable(const std::string& text, uint64_t bits = token_utils::kCompleteSyllableBit,
                    int category = kSyllableCategory) {
  return TokenValue(text, token_utils::WithCategory(bits | 7, category));
}

// A token one edit away from the input. Its ranking score starts one below its score, so a test
// can see that a bonus moves both by the same amount.
TokenEdge CorrectedToken(const std::string& text, int16_t start, int16_t end, float score) {
  const TokenValue value = Syllable(text);
  return TokenEdge(value, value, /*is_confident=*/false, /*is_corrected=*/true, /*edits=*/1, score,
                   score - 1, /*path=*/0, start, end);
}

// Each key spans one vertex step however many letters it holds, so "sh" is a single unit here. An
// unconfident key is what makes the model start over at its end vertex.
InputEdge Key(const std::string& text, int16_t start, float score, bool confident = true) {
  return InputEdge(score, score - 1, confident, KEY_INPUT, text, text, start,
                   static_cast<int16_t>(start + 1));
}

// Insertions may use h or n, and "sh" may also be read as "s". The default bonus of 0 leaves
// scores alone, so tests that don't look at anchoring can compare plain numbers.
proto::CorrectionModelSetting PinyinSetting(int nbest = 3, float bonus = 0) {
  proto::CorrectionModelSetting setting;
  setting.set_typo_penalty(kPinyinPenalty);
  setting.set_correction_chars("hn");
  (*setting.mutable_fuzzy_replacements())["sh"] = "s";
  setting.set_viterbi_nbest(nbest);
  setting.set_anchored_correction_bonus(bonus);
  return setting;
}

// One pinyin input decoded vertex by vertex as the auto-corrector drives
// the model.
class PinyinDriver {
 public:
  explicit PinyinDriver(const proto::CorrectionModelSetting& setting) : model_(setting) {
    input_.set_max_in_edge_num(8);
  }

  // A fatal assertion leaves only this method: the test that called it goes on, with the failure
  // recorded.
  void Add(const InputEdge& edge) { ASSERT_TRUE(input_.AddEdge(edge)); }
  // Optional, but without a language model Rank is expected to keep nothing.
  void UseModel(LanguageModelReaderBase* lm) { model_.SetLanguageModel(lm); }
  // Forgets the input and the corrections from the vertex on.
  void ResetFrom(int vertex) {
    // Input, vertex map and corrections have to shrink together, or the next Correct would append
    // behind stale vertices. The model is not told: it has to notice from the next vertex it is
    // given that the input went back.
    input_.ResetFrom(static_cast<int16_t>(vertex));
    map_.ResetFromSourceVertex(vertex);
    corrections_.resize(map_.correction_to_source.size());
  }
  void Correct(int vertex) {
    // The range is the single vertex, so callers must go up one vertex at a time, without gaps.
    CorrectInputVerticesForTest(&model_, input_, separators_, vertex, vertex, &map_,
                                &corrections_);
  }
  // An exact token ending at the vertex last corrected.
  void FeedExact(const std::string& text, int start, float score) {
    // Distance 0 means the token matches the input exactly. It is no correction, hence the
    // expected true, but the call still matters: through it the model learns of the token, which
    // can anchor its end vertex and carry a path on.
    EXPECT_TRUE(model_.ShouldPrune(0, start, score, Syllable(text), &spellings_));
  }
  // Ranks at the vertex last corrected. The model reorders, drops and rescores the edges in place.
  // The texts come back for comparison, and the edges that remain are held in ranked_ so that a
  // test can check their scores.
  std::vector<std::string> Rank(std::vector<TokenEdge> edges) {
    model_.Rank(&edges, &spellings_);
    std::vector<std::string> texts;
    for (const TokenEdge& e : edges) texts.push_back(e.value.string());
    ranked_ = std::move(edges);
    return texts;
  }

  PinyinCorrectionModel& model() { return model_; }
  const InputLattice& input() const { return input_; }
  SeparatorManager& separators() { return separators_; }
  const CorrectionLattice& corrections() const { return corrections_; }
  const std::vector<TokenEdge>& ranked() const { return ranked_; }
  const SyllableSpellings& spellings() const { return spellings_; }

 private:
  InputLattice input_;
  SeparatorManager separators_;
  VertexMap map_;
  // Starts with one entry, for vertex 0, which is never corrected itself. The first Correct then
  // fills vertex 1.
  CorrectionLattice corrections_{1};
  SyllableSpellings spellings_;
  PinyinCorrectionModel model_;
  std::vector<TokenEdge> ranked_;
};

// One index is enough for an edit within the typed unit. A transposition or a drop also uses the
// unit before and so carries two, and the default marks that second place as unused.
uint32_t PinyinIndices(uint32_t low, uint32_t high = CorrectionModelUtils::kInvalidEdgeIndex) {
  return CorrectionModelUtils::EncodeEdgeIndex(low, high);
}

struct PinyinCase {
  std::string name;
  std::vector<InputEdge> input;
  int separator_at;  // 0: none
  // Vertices 1 up to this one are corrected, and the corrections of the last are compared.
  int vertex;
  // In the order the model proposes them: the typed unit, the transposition, the drop, the
  // insertions letter by letter (after the unit, then before it) and last the fuzzy spelling.
  std::vector<CorrectionRow> expected;
};

// An edit over two units adds both scores: y at -2 and z at -3 swap to "zy" at -2 - 3 - 5 = -10,
// whereas "zh" uses z alone and gets -8. A letter equal to the unit's last one is skipped on both
// sides, so "sh" yields neither "shh" nor "hsh". In the first and last cases the unit before
// starts at the root, so it may be swapped but not dropped.
TEST(PinyinCorrectionModelTest, ProposesTranspositionsDropsInsertionsAndFuzzySpellings) {
  const std::vector<PinyinCase> cases = {
      {"an insertion never repeats the typed unit's last letter",
       {Key("x", 0, -1), Key("sh", 1, -2)},
       0,
       2,
       {{1, "sh", -2, PinyinIndices(0), kNoCorrection, kUnknownLanguage, -1},
        {0, "shx", -8, PinyinIndices(0, 0), kMisorderCorrection, kZh, -1},
        {1, "shn", -7, PinyinIndices(0), kMissingCorrection, kZh, -1},
        {1, "nsh", -7, PinyinIndices(0), kMissingCorrection, kZh, -1},
        {1, "s", -7, PinyinIndices(0), kFuzzyCorrection, kZh, -1}}},
      {"a unit before that starts after the root may be dropped",
       {Key("x", 0, -1), Key("y", 1, -2), Key("z", 2, -3)},
       0,
       3,
       {{2, "z", -3, PinyinIndices(0), kNoCorrection, kUnknownLanguage, -1},
        {1, "zy", -10, PinyinIndices(0, 0), kMisorderCorrection, kZh, -1},
        {1, "z", -10, PinyinIndices(0, 0), kRedundancyCorrection, kZh, -1},
        {2, "zh", -8, PinyinIndices(0), kMissingCorrection, kZh, -1},
        {2, "hz", -8, PinyinIndices(0), kMissingCorrection, kZh, -1},
        {2, "zn", -8, PinyinIndices(0), kMissingCorrection, kZh, -1},
        {2, "nz", -8, PinyinIndices(0), kMissingCorrection, kZh, -1}}},
      {"a separator before the typed unit: neither transposed nor dropped",
       {Key("x", 0, -1), Key("y", 1, -2), Key("z", 2, -3)},
       2,
       3,
       {{2, "z", -3, PinyinIndices(0), kNoCorrection, kUnknownLanguage, -1},
        {2, "zh", -8, PinyinIndices(0), kMissingCorrection, kZh, -1},
        {2, "hz", -8, PinyinIndices(0), kMissingCorrection, kZh, -1},
        {2, "zn", -8, PinyinIndices(0), kMissingCorrection, kZh, -1},
        {2, "nz", -8, PinyinIndices(0), kMissingCorrection, kZh, -1}}},
      {"a vertex without confident input becomes the root",
       {Key("x", 0, -1), Key("y", 1, -2, /*confident=*/false), Key("z", 2, -3), Key("h", 3, -4)},
       0,
       4,
       {{3, "h", -4, PinyinIndices(0), kNoCorrection, kUnknownLanguage, -1},
        {2, "hz", -12, PinyinIndices(0, 0), kMisorderCorrection, kZh, -1},
        {3, "hn", -9, PinyinIndices(0), kMissingCorrection, kZh, -1},
        {3, "nh", -9, PinyinIndices(0), kMissingCorrection, kZh, -1}}},
  };
  for (const PinyinCase& c : cases) {
    SCOPED_TRACE(c.name);
    PinyinDriver driver(PinyinSetting());
    for (const InputEdge& e : c.input) driver.Add(e);
    // Has to be in place before the first Correct, which reads the separators. As 0 stands for
    // none, a case cannot put a separator at the start.
    if (c.separator_at > 0) driver.separators().set_separator_at(c.separator_at, TOKEN_SEPARATOR);
    // The earlier vertices can't be skipped even though only the last is checked: in the fourth
    // case it is the pass over vertex 2 that moves the root there.
    for (int v = 1; v <= c.vertex; ++v) driver.Correct(v);
    EXPECT_THAT(driver.corrections().back(),
                ElementsAreArray(CorrectionRowMatchers(c.expected, c.vertex, c.vertex)));
  }
}

// Two units are decoded, so a correction may start at 0 or 1, while 3 lies beyond the decoded
// vertices. Each rejected case breaks one condition and keeps the others as in the first, so a
// failure points at the rule concerned.
TEST(PinyinCorrectionModelTest, KeepsOnlySyllableTokensOfOneEditFromDecodedVertices) {
  PinyinDriver driver(PinyinSetting());
  driver.Add(Key("n", 0, -1));
  driver.Add(Key("i", 1, -1));
  driver.Correct(1);
  driver.Correct(2);
  const struct {
    std::string name;
    int distance;
    int start;
    TokenValue value;
    bool pruned;
  } cases[] = {
      {"a complete syllable one edit away", 1, 0, Syllable("ni"), false},
      {"a partial syllable one edit away", 1, 1, Syllable("i", token_utils::kPartialSyllableBit),
       false},
      {"neither kind of syllable", 1, 0, Syllable("ni", token_utils::kInitialBit), true},
      {"two edits away", 2, 0, Syllable("ni"), true},
      {"a start before the input", 1, -1, Syllable("ni"), true},
      {"a start not decoded yet", 1, 3, Syllable("ni"), true},
      {"spelled as two tokens", 1, 0, Syllable("n|i"), true},
      {"not spelled in its category", 1, 0, Syllable("ni", token_utils::kCompleteSyllableBit, 2),
       true},
      {"an exact token", 0, 0, Syllable("ni"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // True means the token is thrown away. "n|i" is refused because the dictionary splits it into
    // two tokens, and the one in category 2 because it has no spelling there.
    EXPECT_EQ(driver.model().ShouldPrune(c.distance, c.start, -1, c.value, &driver.spellings()),
              c.pruned);
  }
  // Without a dictionary the token can't be spelled, so even an otherwise good one is expected to
  // go.
  EXPECT_TRUE(driver.model().ShouldPrune(1, 0, -1, Syllable("ni"), nullptr));
}

// Anchoring spreads from vertex 0, which counts as anchored from the start, along exact tokens. A
// token passes it on only if its own start is anchored.
TEST(PinyinCorrectionModelTest, ExactTokensFromAnchoredVerticesAnchorTheirEnd) {
  PinyinDriver driver(PinyinSetting());
  for (int i = 0; i < 4; ++i) driver.Add(Key("a", static_cast<int16_t>(i), -1));
  driver.Correct(1);
  // Tokens offered to the model carry a start but no end. Their end is this vertex, so each
  // FeedExact has to follow the Correct of the vertex it means.
  EXPECT_EQ(driver.model().GetEndVertexIndex(), 1);
  driver.Correct(2);
  driver.FeedExact("ni", 0, -1);  // 0 is anchored: so is 2
  driver.Correct(3);
  driver.FeedExact("hao", 1, -1);  // 1 is not: 3 stays unanchored
  driver.Correct(4);
  // Start 2 was anchored by ni, so the chain 0, 2, 4 is complete and 4 is anchored too.
  driver.FeedExact("hao", 2, -1);
  std::vector<bool> anchored;
  for (int v = 0; v <= 4; ++v) anchored.push_back(driver.model().IsAnchored(v));
  EXPECT_EQ(anchored, (std::vector<bool>{true, false, true, false, true}));
}

class PinyinRankTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes gtest skip the test body, so no test ranks with a reader that
    // failed to load.
    ASSERT_TRUE(lm_.LoadFromMemoryChunk(tolva_testing::ChunkOf(lm_bytes_), "").ok());
  }

  // n i h typed; after n i an exact ni may end at 2; corrections hai and
  // hao over 2..3 are ranked at 3.
  std::vector<std::string> RankAfterNi(int nbest, bool exact_ni, bool with_model) {
    PinyinDriver driver(PinyinSetting(nbest));
    if (with_model) driver.UseModel(&lm_);
    driver.Add(Key("n", 0, -0.1f));
    driver.Add(Key("i", 1, -0.1f));
    driver.Add(Key("h", 2, -0.1f));
    driver.Correct(1);
    driver.Correct(2);
    // Must come while 2 is the vertex last corrected, as that is where the token ends. It gives
    // the later corrections a path to continue.
    if (exact_ni) driver.FeedExact("ni", 0, -2);
    // With no corrections offered at 2, ranking keeps nothing in any of the cases.
    EXPECT_THAT(driver.Rank({}), IsEmpty());
    driver.Correct(3);
    // hao is passed first although it scores lower, so the order "hai", "hao" in a result shows
    // that the edges were sorted.
    return driver.Rank({CorrectedToken("hao", 2, 3, -1.5f), CorrectedToken("hai", 2, 3, -1)});
  }

  // Declared before lm_, so it is built first and destroyed last, and the bytes outlive the reader
  // loaded from them.
  std::string lm_bytes_ = PinyinBigramImage();
  ArrayBigramModelReader lm_;
};

// With one path, ni hao wins by its bigram (10 against 70), so hai is dropped in spite of its
// better score. With three paths both survive and are ordered by score, -1 before -1.5. Without
// the exact ni nothing reaches vertex 2, so corrections that start there have no path to extend.
TEST_F(PinyinRankTest, KeepsTheCorrectionsThatEndTheBestTokenPaths) {
  const struct {
    std::string name;
    int nbest;
    bool exact_ni;
    bool with_model;
    std::vector<std::string> kept;
  } cases[] = {
      // After ni the model prefers hao, though hai scores better alone.
      {"the best path", 1, true, true, {"hao"}},
      {"the three best paths, the higher score first", 3, true, true, {"hai", "hao"}},
      {"no path ends at the vertex", 3, false, true, {}},
      {"no language model", 3, true, false, {}},
      {"a negative path count: no search at all", -1, true, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RankAfterNi(c.nbest, c.exact_ni, c.with_model), c.kept);
  }
}

// The bonus needs both ends of a correction to be anchored. Vertices 0, 2 and 3 become anchored
// here, and 1 does not.
TEST_F(PinyinRankTest, CorrectionsBetweenAnchoredVerticesGainTheBonus) {
  PinyinDriver driver(PinyinSetting(/*nbest=*/3, /*bonus=*/0.5f));
  driver.UseModel(&lm_);
  for (int i = 0; i < 3; ++i) driver.Add(Key("a", static_cast<int16_t>(i), -0.1f));
  driver.Correct(1);
  // A correction ends at 1: a path goes on from there, but 1 is unanchored.
  EXPECT_EQ(driver.Rank({CorrectedToken("ni", 0, 1, -1)}), std::vector<std::string>{"ni"});
  EXPECT_FLOAT_EQ(driver.ranked()[0].score, -1);
  driver.Correct(2);
  // Anchors vertex 2, since 0 is anchored. The exact hai fed next does the same for vertex 3.
  driver.FeedExact("ni", 0, -2);
  driver.Correct(3);
  driver.FeedExact("hai", 2, -2);
  // hao gains the bonus, -1.5 + 0.5 = -1, and its ranking score rises likewise from -2.5 to -2.
  // That makes it equal to hai, which is still expected first.
  EXPECT_EQ(driver.Rank({CorrectedToken("hao", 2, 3, -1.5f), CorrectedToken("hai", 1, 3, -1)}),
            (std::vector<std::string>{"hai", "hao"}));
  const std::vector<TokenEdge>& kept = driver.ranked();
  EXPECT_FLOAT_EQ(kept[0].score, -1);  // from unanchored 1
  EXPECT_FLOAT_EQ(kept[0].ranking_score, -2);
  EXPECT_FLOAT_EQ(kept[1].score, -1);  // from anchored 2 to anchored 3
  EXPECT_FLOAT_EQ(kept[1].ranking_score, -2);
}

// Going back before a vertex that restarted the token search must not keep
// the nodes of the forgotten stretch: the search is rebuilt from the states
// of the vertices kept.
TEST_F(PinyinRankTest, GoingBackBeforeARestartRanksAsAFreshPass) {
  auto decode_n = [&](PinyinDriver* driver) {
    driver->UseModel(&lm_);
    driver->Add(Key("n", 0, -0.1f));
    driver->Correct(1);
    // Ranking ni at 1 leaves a path that ends there, and the later hao over 1..2 extends it. Both
    // drivers need this same start.
    EXPECT_EQ(driver->Rank({CorrectedToken("ni", 0, 1, -1)}), std::vector<std::string>{"ni"});
  };
  PinyinDriver fresh(PinyinSetting());
  decode_n(&fresh);
  fresh.Add(Key("i", 1, -0.1f));
  fresh.Correct(2);
  const std::vector<std::string> expected = fresh.Rank({CorrectedToken("hao", 1, 2, -1)});
  // Guards the comparison at the end: were the fresh pass to keep nothing, two empty results would
  // match and prove nothing.
  ASSERT_EQ(expected, std::vector<std::string>{"hao"});

  PinyinDriver edited(PinyinSetting());
  decode_n(&edited);
  edited.Add(Key("i", 1, -0.1f, /*confident=*/false));
  edited.Add(Key("h", 2, -0.1f));
  edited.Correct(2);  // nothing confident: the search restarts at 2
  edited.Correct(3);
  // Removes what ends at vertices 2 and 3, the unconfident i included. The i is then added again
  // as confident, so the input equals that of the fresh driver.
  edited.ResetFrom(2);
  edited.Add(Key("i", 1, -0.1f));
  edited.Correct(2);
  EXPECT_EQ(edited.Rank({CorrectedToken("hao", 1, 2, -1)}), expected);
}

// Typed n i h o a: the exact ni anchors the search, and hao is found with
// o and a transposed; it is kept only when a language model ranks it.
TEST_F(PinyinRankTest, CorrectsSyllablesThroughTheAutoCorrector) {
  auto complete = [](uint32_t index) {
    return token_utils::WithCategory(index | token_utils::kCompleteSyllableBit,
                                     kSyllableCategory);
  };
  std::unique_ptr<ForwardTokenDictionary> dictionary =
      ForwardDictionaryForTest(kSyllableCategory, {{"hao", complete(1)}, {"ni", complete(2)}});
  InputLattice input;
  input.set_max_in_edge_num(4);
  const std::string typed = "nihoa";
  for (size_t i = 0; i < typed.size(); ++i) {
    ASSERT_TRUE(input.AddEdge(Key(typed.substr(i, 1), static_cast<int16_t>(i), -0.1f)));
  }
  SeparatorManager separators;
  proto::CorrectionModelSetting setting = PinyinSetting();
  // Takes insertions out of play, so the edit that matters is the swap of o and a.
  setting.clear_correction_chars();
  for (const bool with_model : {false, true}) {
    SCOPED_TRACE(with_model);
    // The lattice and the corrector are made anew for each pass, so tokens of the run without a
    // model can't show up in the other.
    TokenLattice tokens;
    tokens.set_max_in_edge_num(16);
    AutoCorrector::InputPaths paths;
    absl::StatusOr<std::unique_ptr<AutoCorrector>> corrector =
        AutoCorrector::Create(input, separators, dictionary.get(), &paths, &tokens,
                              "PinyinCorrectionModel", setting, /*max_edit_distance=*/1, false);
    ASSERT_TRUE(corrector.ok()) << corrector.status();
    if (with_model) (*corrector)->SetLanguageModel(&lm_);
    // One call for each of the five typed letters, in order: the exact ni at vertex 2 has to be
    // seen before hao at 5 can extend it.
    for (int v = 1; v <= 5; ++v) (*corrector)->FillCorrectionTokens(v);
    std::vector<TokenAtForTest> expected;
    if (with_model) {
      // hao starts at 2, after ni, and its value carries an added bit that records the kind of
      // edit.
      expected.push_back({2, "hao", complete(1) | token_utils::kMisorderCorrectionBit});
    }
    EXPECT_EQ(TokensEndingAtForTest(tokens, *dictionary, 5), expected);
  }
}

TEST(PinyinCorrectionModelTest, ReadsTheInputPathOfEveryEdge) {
  PinyinDriver driver(PinyinSetting());
  driver.Add(Key("x", 0, -1));
  driver.Add(Key("y", 1, -1));
  for (int v = 1; v <= 2; ++v) driver.Correct(v);
  // Each stub is an end vertex and an in-edge index, last unit first. The swap of x and y uses
  // both units, and the other corrections at vertex 2 use y alone. No drop is among them, because
  // x starts at the root.
  const std::vector<lib::lattice::EdgeStub> one = {{2, 0}}, two = {{2, 0}, {1, 0}};
  for (const CorrectionEdge& edge : driver.corrections().back()) {
    SCOPED_TRACE(edge.text);
    // Filled with a value that can't be right, to show that the path replaces old content and
    // isn't appended to it.
    std::vector<lib::lattice::EdgeStub> stubs = {{9, 9}};
    EXPECT_TRUE(
        driver.model().GetReversedOriginalInputPath(driver.input(), driver.separators(), edge, &stubs));
    EXPECT_EQ(stubs, edge.correction_type == kMisorderCorrection ? two : one);
  }
}

TEST(PinyinCorrectionModelTest, IsCreatedByItsRegisteredName) {
  auto model = CorrectionModelInterfaceRegisterer::CreateByName("PinyinCorrectionModel",
                                                                PinyinSetting());
  // Has to stop the test on failure, because the next line reads the value.
  ASSERT_TRUE(model.ok()) << model.status();
  EXPECT_NE(dynamic_cast<PinyinCorrectionModel*>(model->get()), nullptr);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
