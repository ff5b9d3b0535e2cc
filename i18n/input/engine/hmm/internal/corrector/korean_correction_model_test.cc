/*
 * Checks the Korean model at three levels: the edges it writes for one vertex, the input path read
 * back from an edge, and the tokens that result when an AutoCorrector drives it. A further test
 * creates it by its registered name. Input lattices are built from Jamo edges, and expected scores
 * are sums of the typed scores and kJamoPenalty, so a change to either moves the expected rows.
 */
#include "i18n/input/engine/hmm/internal/corrector/korean_correction_model.h"

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/corrector/auto_corrector.h"
#include "i18n/input/engine/hmm/internal/corrector/correction_model_utils.h"
#include "i18n/input/engine/hmm/internal/corrector/correction_models_testing.h"
#include "i18n/input/engine/hmm/public/token_utils.h"

namespace i18n_input::engine::hmm {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::UnorderedElementsAre;

const std::string kG = "\u3131";  // ㄱ
const std::string kN = "\u3134";  // ㄴ
const std::string kA = "\u314F";  // ㅏ
constexpr int32_t kKo = 9;
constexpr int32_t kAny = 26;
constexpr float kJamoPenalty = -5;

// Packs the indices as the model does; with one argument the high half names no edge, as in
// copies, insertions and replacements.
uint32_t JamoIndices(uint32_t low, uint32_t high = CorrectionModelUtils::kInvalidEdgeIndex) {
  return CorrectionModelUtils::EncodeEdgeIndex(low, high);
}

// The edge runs from start to start + 1, so jamo that share a start are rival readings of one
// position, told apart by their in-edge index.
InputEdge Jamo(const std::string& text, int16_t start, float score, bool confident = true,
               int32_t language = kKo, int32_t category = 4) {
  return InputEdge(score, score - 1, confident, KEY_INPUT, text, text, category, language, start,
                   static_cast<int16_t>(start + 1));
}

KoreanCorrectionModel JamoModel() {
  proto::CorrectionModelSetting setting;
  setting.set_typo_penalty(kJamoPenalty);
  // Given as ㅏㄴㄱ; byte order makes it ㄱㄴㅏ, the order in which the expected insertions and
  // replacements are listed.
  setting.set_correction_chars(kA + kN + kG);  // sorted by the model
  return KoreanCorrectionModel(setting);
}

// One input and the rows expected at the correction vertex made last. A row holds start, text,
// score, edge indices, type, language and category, in that order.
struct JamoCase {
  std::string name;
  std::vector<InputEdge> input;
  int first;  // the vertices before it stay unmapped
  int vertex;
  std::vector<CorrectionRow> expected;
};

// Rows are matched in order, which also fixes the sequence copies, insertions, drops,
// replacements. In the second case ㄱ at -1.5 and ㅏ at -4 with the penalty of -5 make the drop
// -10.5, while replacing ㅏ gives -4 - 5 = -9. In the last case input vertex 1 has no image, so
// edges from it start at -1, yet the drops reach past it to 0.
TEST(KoreanCorrectionModelTest, ProposesCopiesInsertionsDropsAndReplacements) {
  const std::vector<JamoCase> cases = {
      {"the jamo before starts the input: both drops",
       {Jamo(kG, 0, -1, true, kKo, 3), Jamo(kA, 1, -2), Jamo(kN, 1, -3, false, kAny),
        // Neither Korean nor a jamo of the alphabet: not copied, not typed.
        Jamo(kG, 1, -0.5f, true, /*English*/ 0), Jamo("x", 1, -0.25f)},
       1,
       2,
       {{1, kA, -2, JamoIndices(0), kNoCorrection, kKo, 4},
        {1, kN, -3, JamoIndices(1), kNoCorrection, kAny, 4},
        {1, kA + kG, kJamoPenalty, JamoIndices(0), kMissingCorrection, kKo, 4},
        {1, kA + kN, kJamoPenalty, JamoIndices(0), kMissingCorrection, kKo, 4},
        {1, kA + kA, kJamoPenalty, JamoIndices(0), kMissingCorrection, kKo, 4},
        {0, kG, -8, JamoIndices(0, 0), kRedundancyCorrection, kKo, 3},
        {0, kA, -8, JamoIndices(0, 0), kRedundancyCorrection, kKo, 4},
        {1, kG, -7, JamoIndices(0), kReplacementCorrection, kKo, 4}}},
      {"the jamo before starts later: only the typed one is dropped",
       {Jamo(kN, 0, -1), Jamo(kG, 1, -1.5f, true, kKo, 2), Jamo(kA, 2, -4)},
       1,
       3,
       {{2, kA, -4, JamoIndices(0), kNoCorrection, kKo, 4},
        {2, kA + kG, kJamoPenalty, JamoIndices(0), kMissingCorrection, kKo, 4},
        {2, kA + kN, kJamoPenalty, JamoIndices(0), kMissingCorrection, kKo, 4},
        {2, kA + kA, kJamoPenalty, JamoIndices(0), kMissingCorrection, kKo, 4},
        {1, kG, -10.5f, JamoIndices(0, 0), kRedundancyCorrection, kKo, 2},
        {2, kG, -9, JamoIndices(0), kReplacementCorrection, kKo, 4},
        {2, kN, -9, JamoIndices(0), kReplacementCorrection, kKo, 4}}},
      {"the first jamo: nothing to drop",
       {Jamo(kG, 0, -1)},
       1,
       1,
       {{0, kG, -1, JamoIndices(0), kNoCorrection, kKo, 4},
        {0, kG + kG, kJamoPenalty, JamoIndices(0), kMissingCorrection, kKo, 4},
        {0, kG + kN, kJamoPenalty, JamoIndices(0), kMissingCorrection, kKo, 4},
        {0, kG + kA, kJamoPenalty, JamoIndices(0), kMissingCorrection, kKo, 4},
        {0, kN, -6, JamoIndices(0), kReplacementCorrection, kKo, 4},
        {0, kA, -6, JamoIndices(0), kReplacementCorrection, kKo, 4}}},
      {"no confident Korean jamo: only the copies",
       {Jamo(kG, 0, -1, true, /*English*/ 0), Jamo(kN, 0, -2, false)},
       1,
       1,
       {{0, kN, -2, JamoIndices(1), kNoCorrection, kKo, 4}}},
      {"an input start without a correction vertex starts at -1",
       {Jamo(kG, 0, -1), Jamo(kA, 1, -2)},
       2,
       2,
       {{-1, kA, -2, JamoIndices(0), kNoCorrection, kKo, 4},
        {-1, kA + kG, kJamoPenalty, JamoIndices(0), kMissingCorrection, kKo, 4},
        {-1, kA + kN, kJamoPenalty, JamoIndices(0), kMissingCorrection, kKo, 4},
        {-1, kA + kA, kJamoPenalty, JamoIndices(0), kMissingCorrection, kKo, 4},
        {0, kG, -8, JamoIndices(0, 0), kRedundancyCorrection, kKo, 4},
        {0, kA, -8, JamoIndices(0, 0), kRedundancyCorrection, kKo, 4},
        {-1, kG, -7, JamoIndices(0), kReplacementCorrection, kKo, 4},
        {-1, kN, -7, JamoIndices(0), kReplacementCorrection, kKo, 4}}},
  };
  for (const JamoCase& c : cases) {
    SCOPED_TRACE(c.name);
    InputLattice input;
    // Above the four in-edges of the fullest vertex here. Expected indices follow the order of
    // adding: in the first case ㅏ is 0 and ㄴ is 1, although later edges score higher.
    input.set_max_in_edge_num(8);
    for (const InputEdge& e : c.input) ASSERT_TRUE(input.AddEdge(e));
    KoreanCorrectionModel model = JamoModel();
    SeparatorManager separators;
    VertexMap map;
    // One empty vertex stands for the start of the input; corrected vertices are appended after
    // it.
    CorrectionLattice corrections(1);
    CorrectInputVerticesForTest(&model, input, separators, c.first, c.vertex, &map, &corrections);
    const int end = static_cast<int>(corrections.size()) - 1;
    EXPECT_THAT(corrections.back(),
                ElementsAreArray(CorrectionRowMatchers(c.expected, end, c.vertex)));
  }
}

// Vertex 2 has ㄴ as in-edge 0 and ㅏ as in-edge 1, both starting at vertex 1, where ㄱ is in-edge 0.
// Indices (1, 0) therefore give {2, 1} and then {1, 0}.
TEST(KoreanCorrectionModelTest, ReadsTheInputPathFromTheEdgeIndices) {
  InputLattice input;
  input.set_max_in_edge_num(8);
  for (const InputEdge& e : {Jamo(kG, 0, -1), Jamo(kN, 1, -1), Jamo(kA, 1, -2)}) {
    ASSERT_TRUE(input.AddEdge(e));
  }
  const KoreanCorrectionModel model = JamoModel();
  const SeparatorManager separators;
  const lib::lattice::EdgeStub untouched{7, 7};
  struct PathCase {
    uint32_t indices;
    bool found;
    std::vector<lib::lattice::EdgeStub> stubs;
  } cases[] = {
      {JamoIndices(1), true, {{2, 1}}},
      {JamoIndices(1, 0), true, {{2, 1}, {1, 0}}},
      {JamoIndices(CorrectionModelUtils::kInvalidEdgeIndex, 0), false, {untouched}},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.indices);
    CorrectionEdge edge;
    edge.source_vertex = 2;
    edge.edge_indices = c.indices;
    // Starting with an entry shows both rules: success replaces it, failure leaves it in place.
    std::vector<lib::lattice::EdgeStub> stubs = {untouched};
    EXPECT_EQ(model.GetReversedOriginalInputPath(input, separators, edge, &stubs), c.found);
    EXPECT_EQ(stubs, c.stubs);
  }
}

// The letters are set as ㄴㄱ and expected as ㄱㄴ, which shows that the setting reached the
// constructor and was sorted there.
TEST(KoreanCorrectionModelTest, IsCreatedByItsRegisteredName) {
  proto::CorrectionModelSetting setting;
  setting.set_correction_chars(kN + kG);
  auto model =
      CorrectionModelInterfaceRegisterer::CreateByName("KoreanCorrectionModel", setting);
  ASSERT_TRUE(model.ok()) << model.status();
  auto* korean = dynamic_cast<KoreanCorrectionModel*>(model->get());
  ASSERT_NE(korean, nullptr);
  EXPECT_THAT(korean->alphabet(), ElementsAre(kG, kN));
}

// Typed ㄱ ㄴ over a dictionary of ㄱ and ㄱㅏ: ㄱㅏ is found with ㅏ inserted
// after ㄱ, and with ㄴ replaced by ㅏ; ㄱ with ㄴ dropped or replaced.
TEST(KoreanCorrectionModelTest, CorrectsJamoThroughTheAutoCorrector) {
  constexpr int kJamoCategory = 1;
  auto complete = [](uint32_t index) {
    return token_utils::WithCategory(index | token_utils::kCompleteSyllableBit, kJamoCategory);
  };
  std::unique_ptr<ForwardTokenDictionary> dictionary =
      ForwardDictionaryForTest(kJamoCategory, {{kG, complete(1)}, {kG + kA, complete(2)}});
  InputLattice input;
  input.set_max_in_edge_num(4);
  ASSERT_TRUE(input.AddEdge(Jamo(kG, 0, -1, true, kKo, -1)));
  ASSERT_TRUE(input.AddEdge(Jamo(kN, 1, -2, true, kKo, -1)));
  SeparatorManager separators;
  TokenLattice tokens;
  tokens.set_max_in_edge_num(16);
  AutoCorrector::InputPaths paths;
  proto::CorrectionModelSetting setting;
  setting.set_typo_penalty(kJamoPenalty);
  setting.set_correction_chars(kG + kN + kA);
  // A copy has edit distance 0 and a correction 1, so the limit of 1 leaves room for one
  // correction besides copies.
  absl::StatusOr<std::unique_ptr<AutoCorrector>> corrector =
      AutoCorrector::Create(input, separators, dictionary.get(), &paths, &tokens,
                            "KoreanCorrectionModel", setting, /*max_edit_distance=*/1, false);
  ASSERT_TRUE(corrector.ok()) << corrector.status();
  (*corrector)->FillCorrectionTokens(1);
  (*corrector)->FillCorrectionTokens(2);

  // ㄱ as typed is a dictionary word too, but only the corrected token is expected in this lattice.
  EXPECT_THAT(TokensEndingAtForTest(tokens, *dictionary, 1),
              ElementsAre(TokenAtForTest{0, kG + kA,
                                         complete(2) | token_utils::kMissingCorrectionBit}));
  // The insertion scores the penalty alone, not ㄱ's -1 as well.
  EXPECT_FLOAT_EQ(tokens.in_edge_at(1, 0).ranking_score, kJamoPenalty);
  // ㄱㅏ joins the copied ㄱ to the ㅏ put in place of ㄴ. ㄱ from 0 drops ㄴ, and ㄱ from 1 replaces it;
  // dropping ㄱ instead leaves ㄴ, which is no dictionary word.
  EXPECT_THAT(
      TokensEndingAtForTest(tokens, *dictionary, 2),
      UnorderedElementsAre(
          TokenAtForTest{0, kG + kA, complete(2) | token_utils::kReplacementCorrectionBit},
          TokenAtForTest{0, kG, complete(1) | token_utils::kRedundancyCorrectionBit},
          TokenAtForTest{1, kG, complete(1) | token_utils::kReplacementCorrectionBit}));
}

}  // namespace
}  // namespace i18n_input::engine::hmm
