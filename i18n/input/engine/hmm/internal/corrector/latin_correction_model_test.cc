/*
 * Checks LatinCorrectionModel against corrections worked out by hand on input lattices of one to
 * three letters. A test types letters as input edges, builds a model from a setting filled in
 * beforehand, runs it over the vertices in ascending order and compares the edges it left in the
 * correction lattice. Input, vertex map, lattice and setting live in the fixture, so a second pass
 * within a test sees what the first one left. Further cases turn an edge back into its input path
 * and create the model through the registry.
 */
#include "i18n/input/engine/hmm/internal/corrector/latin_correction_model.h"

#include <stdint.h>

#include <string>
#include <tuple>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/corrector/correction_model_utils.h"

namespace i18n_input::engine::hmm {
namespace latin_correction_model_test {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Marks an index slot that names no input edge: the high slot when a correction uses one edge,
// both slots for the word edge.
constexpr uint32_t kNone = CorrectionModelUtils::kInvalidEdgeIndex;
// The two penalties differ, so an expected score shows which of them was added.
constexpr float kPenalty = -1.0f;
constexpr float kCasePenalty = -2.0f;

// (start, text, score, type, low index, high index) of a correction edge.
using Proposal = std::tuple<int, std::string, float, int, uint32_t, uint32_t>;

class LatinCorrectionModelTest : public testing::Test {
 protected:
  // A model takes its setting in the constructor, so a test has to finish setting_ before it
  // builds one.
  LatinCorrectionModelTest() {
    input_.set_max_in_edge_num(8);
    setting_.set_typo_penalty(kPenalty);
    setting_.set_case_conversion_penalty(kCasePenalty);
  }

  // A letter typed at `start` becomes an in-edge of vertex start + 1. In-edges of a vertex are
  // numbered in the order they are added, which the expected edge indices rely on.
  void Type(int16_t start, const std::string& text, float score, bool confident = true) {
    ASSERT_TRUE(
        input_.AddEdge(InputEdge(score, score, confident, KEY_INPUT, text, text, start, start + 1)));
  }
  // Corrects the vertices in order, mapping each as the corrector does.
  void CorrectUpTo(LatinCorrectionModel* model, int from, int to) {
    for (int v = from; v <= to; ++v) {
      // Leaves vertices 0 to v - 1, so the model has to supply v itself; going back to a smaller v
      // also discards the later vertices.
      lattice_.resize(v);
      model->CorrectInputVertex(input_, separators_, map_, v, &lattice_);
      // Set after the call, so on a first pass the map covers just the vertices before v. Both
      // directions are the identity, since each input vertex becomes one correction vertex here.
      VertexMap::ResizeAndSet(&map_.source_to_correction, v, v);
      VertexMap::ResizeAndSet(&map_.correction_to_source, v, v);
    }
  }
  std::vector<Proposal> ProposalsAt(int v) const {
    std::vector<Proposal> out;
    for (const CorrectionEdge& e : lattice_[v]) {
      EXPECT_EQ(e.end, v);
      EXPECT_EQ(e.source_vertex, v);
      uint32_t low = 0;
      uint32_t high = 0;
      CorrectionModelUtils::DecodeEdgeIndex(e.edge_indices, &low, &high);
      out.emplace_back(e.start, e.text, e.score, e.correction_type, low, high);
    }
    return out;
  }
  // The result points into lattice_ and is good until the next CorrectUpTo; null when no edge at v
  // has the text.
  const CorrectionEdge* Find(int v, const std::string& text) const {
    for (const CorrectionEdge& e : lattice_[v]) {
      if (e.text == text) return &e;
    }
    return nullptr;
  }

  InputLattice input_;
  SeparatorManager separators_;
  VertexMap map_;
  CorrectionLattice lattice_{1};
  proto::CorrectionModelSetting setting_;
};

TEST_F(LatinCorrectionModelTest, DropTransposeInsertAndReplaceAtTheSecondLetter) {
  setting_.set_correction_chars("abc");
  const float a = -0.5f;
  const float c = -0.25f;
  Type(0, "a", a);
  Type(1, "c", c);
  LatinCorrectionModel model(setting_);
  CorrectUpTo(&model, 1, 2);
  // With a = -0.5 and c = -0.25 the drop costs -1.5, the transposition -0.75 - 0.6 = -1.35, an
  // insertion -1.25 and a replacement -1.75. The replacement takes the letter before along, so it
  // starts at 0 and names two input edges. Order counts, and the scores are compared exactly.
  EXPECT_THAT(
      ProposalsAt(2),
      ElementsAre(Proposal{0, "a", a + kPenalty, kRedundancyCorrection, 0, 0},
                  Proposal{0, "ca", (c + a) + 0.6f * kPenalty, kMisorderCorrection, 0, 0},
                  Proposal{1, "ac", c + kPenalty, kMissingCorrection, 0, kNone},
                  Proposal{1, "bc", c + kPenalty, kMissingCorrection, 0, kNone},
                  Proposal{1, "cc", c + kPenalty, kMissingCorrection, 0, kNone},
                  // c is typed at vertex 2: no replacement by c.
                  Proposal{0, "aa", c + a + kPenalty, kReplacementCorrection, 0, 0},
                  Proposal{0, "ab", c + a + kPenalty, kReplacementCorrection, 0, 0}));
  // Proposal leaves these two fields out, so they are checked on the edges themselves.
  for (const CorrectionEdge& e : lattice_[2]) {
    EXPECT_EQ(e.edit_distance, 1);
    EXPECT_TRUE(e.start_new_root);
  }
}

// With no letter before it, the typed letter has nothing to be dropped or transposed with, and its
// replacement spans one input edge instead of two.
TEST_F(LatinCorrectionModelTest, WordStartReplacesAloneAndUnconfidentInputIsNotCorrected) {
  setting_.set_correction_chars("ab");
  Type(0, "a", -1);
  Type(0, "x", -3, /*confident=*/false);
  LatinCorrectionModel model(setting_);
  CorrectUpTo(&model, 1, 1);
  // Only the confident a is corrected; a is typed, so only b replaces it.
  EXPECT_THAT(ProposalsAt(1),
              ElementsAre(Proposal{0, "aa", -1 + kPenalty, kMissingCorrection, 0, kNone},
                          Proposal{0, "ba", -1 + kPenalty, kMissingCorrection, 0, kNone},
                          Proposal{0, "b", -1 + kPenalty, kReplacementCorrection, 0, kNone}));
}

TEST_F(LatinCorrectionModelTest, CaseConversionAtAWordStartLowersACapitalWithoutPenalty) {
  setting_.set_enable_replacement(false);
  setting_.set_enable_case_conversion(true);
  Type(0, "A", -1);
  LatinCorrectionModel model(setting_);
  CorrectUpTo(&model, 1, 1);
  // The word edge (A) is unchanged and so not offered.
  EXPECT_THAT(ProposalsAt(1),
              ElementsAre(Proposal{0, "a", -1, kReplacementCorrection, 0, kNone}));
}

TEST_F(LatinCorrectionModelTest, WordEdgeCarriesTheWordInUpperCaseWithOnePenalty) {
  setting_.set_enable_replacement(false);
  setting_.set_enable_case_conversion(true);
  Type(0, "a", -1);
  Type(1, "b", -2);
  LatinCorrectionModel model(setting_);
  CorrectUpTo(&model, 1, 2);
  // One case penalty covers the whole word: -1 - 2 - 2 = -5, where a penalty for each letter would
  // give -7.
  const CorrectionEdge* word = Find(2, "AB");
  ASSERT_NE(word, nullptr);
  EXPECT_EQ(word->start, 0);
  EXPECT_EQ(word->end, 2);
  EXPECT_EQ(word->edit_distance, 1);
  EXPECT_FLOAT_EQ(word->score, -1 + -2 + kCasePenalty);
  // A word can span more input edges than two indices can name, so both slots are empty and the
  // path has to be found from the lattice.
  EXPECT_EQ(word->edge_indices,
            CorrectionModelUtils::EncodeEdgeIndex(kNone, kNone));
  const CorrectionEdge* letter = Find(2, "B");
  ASSERT_NE(letter, nullptr);
  EXPECT_EQ(letter->start, 1);
  EXPECT_FLOAT_EQ(letter->score, -2 + kCasePenalty);

  std::vector<lib::lattice::EdgeStub> stubs;
  ASSERT_TRUE(model.GetReversedOriginalInputPath(input_, separators_, *word, &stubs));
  // Last letter first: in-edge 0 of vertex 2, then in-edge 0 of vertex 1.
  EXPECT_THAT(stubs, ElementsAre(lib::lattice::EdgeStub{2, 0}, lib::lattice::EdgeStub{1, 0}));
}

TEST_F(LatinCorrectionModelTest, WordEdgeStopsAtASeparator) {
  setting_.set_enable_replacement(false);
  setting_.set_enable_case_conversion(true);
  Type(0, "a", -1);
  Type(1, "b", -2);
  Type(2, "c", -3);
  // Vertex 1 lies between a and b, so the word starts again with b.
  separators_.set_separator_at(1, TOKEN_SEPARATOR);
  LatinCorrectionModel model(setting_);
  CorrectUpTo(&model, 1, 3);
  const CorrectionEdge* word = Find(3, "BC");
  ASSERT_NE(word, nullptr);
  EXPECT_EQ(word->start, 1);
  EXPECT_EQ(Find(3, "ABC"), nullptr);
}

TEST_F(LatinCorrectionModelTest, RestartInsideAWordGivesWhatAFreshPassGives) {
  setting_.set_enable_replacement(false);
  setting_.set_enable_case_conversion(true);
  Type(0, "a", -1);
  Type(1, "b", -2);
  Type(2, "c", -3);
  LatinCorrectionModel model(setting_);
  CorrectUpTo(&model, 1, 3);
  // Decoding again from vertex 2: the word edge of the earlier pass ends
  // at 3 and must not grow to ABBC.
  map_.ResetFromSourceVertex(2);
  CorrectUpTo(&model, 2, 3);
  // Copied now, because the fresh pass below overwrites lattice_.
  const std::vector<Proposal> again = ProposalsAt(3);

  LatinCorrectionModel fresh(setting_);
  map_ = VertexMap();
  lattice_.assign(1, {});
  CorrectUpTo(&fresh, 1, 3);
  EXPECT_EQ(again, ProposalsAt(3));
  // Equal lists would also result if both passes lost the word edge; this rules that out.
  EXPECT_NE(Find(3, "ABC"), nullptr);
}

TEST_F(LatinCorrectionModelTest, NoWordEdgeWhenTheWordStartHasNoConfidentLetter) {
  setting_.set_enable_replacement(false);
  setting_.set_enable_case_conversion(true);
  Type(0, "a", -1, /*confident=*/false);
  Type(1, "b", -2);
  LatinCorrectionModel model(setting_);
  // The drop still uses the unconfident a, scoring -1 - 1 = -2, but no word edge AB appears, since
  // its first letter would have to be confident.
  CorrectUpTo(&model, 1, 2);
  EXPECT_THAT(ProposalsAt(1), IsEmpty());
  // Besides the drop, only the letter's own upper case.
  EXPECT_THAT(ProposalsAt(2),
              ElementsAre(Proposal{0, "a", -1 + kPenalty, kRedundancyCorrection, 0, 0},
                          Proposal{1, "B", -2 + kCasePenalty, kReplacementCorrection, 0, kNone}));
}

TEST_F(LatinCorrectionModelTest, OriginalPathOfOneAndTwoInputEdges) {
  Type(0, "a", -1);
  Type(1, "x", -5, /*confident=*/false);
  Type(1, "b", -2);
  LatinCorrectionModel model(setting_);
  struct Case {
    uint32_t indices;
    std::vector<lib::lattice::EdgeStub> stubs;
  };
  // The low index is an in-edge of the source vertex, the high one an in-edge of the vertex where
  // that edge starts. Here b has index 1 because x was typed first.
  const Case cases[] = {
      {CorrectionModelUtils::EncodeEdgeIndex(1, kNone), {{2, 1}}},
      {CorrectionModelUtils::EncodeEdgeIndex(1, 0), {{2, 1}, {1, 0}}},
  };
  for (const Case& c : cases) {
    CorrectionEdge edge;
    edge.source_vertex = 2;
    edge.edge_indices = c.indices;
    // A leftover entry shows that the method replaces the contents of the vector rather than
    // appending to them.
    std::vector<lib::lattice::EdgeStub> stubs = {{9, 9}};
    ASSERT_TRUE(model.GetReversedOriginalInputPath(input_, separators_, edge, &stubs));
    EXPECT_EQ(stubs, c.stubs);
  }
}

TEST(LatinCorrectionModelRegistryTest, CreatedByName) {
  proto::CorrectionModelSetting setting;
  setting.set_correction_chars("ab");
  auto model = CorrectionModelInterfaceRegisterer::CreateByName("LatinCorrectionModel", setting);
  ASSERT_TRUE(model.ok()) << model.status();
  // The cast confirms that the name yields this very class and not just some correction model.
  EXPECT_NE(dynamic_cast<LatinCorrectionModel*>(model->get()), nullptr);
}

}  // namespace latin_correction_model_test
}  // namespace i18n_input::engine::hmm
