/*
 * Checks the vertex map, the edge helpers and the default model behaviour, mostly with tables of
 * cases whose label is printed on failure. The map tests compare whole arrays after each change,
 * so a wrong length fails as well as a wrong value. The interface defaults are reached through a
 * small concrete model that implements just the pure virtual methods.
 */
#include <stdint.h>

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/corrector/correction_edge.h"
#include "i18n/input/engine/hmm/internal/corrector/correction_model_interface.h"
#include "i18n/input/engine/hmm/internal/corrector/correction_model_utils.h"
#include "i18n/input/engine/hmm/public/token_utils.h"

namespace i18n_input::engine::hmm {
namespace correction_model_test {

using ::testing::ElementsAre;

TEST(VertexMapTest, ResizeAndSetTruncatesOrPads) {
  struct Case {
    std::vector<int32_t> before;
    int index;
    std::vector<int32_t> after;
  };
  const Case cases[] = {
      {{0, 1, 2, 3}, 1, {0, 7}},         // below the size: truncated
      {{0, 1}, 2, {0, 1, 7}},            // at the size: appended
      {{0}, 3, {0, -1, -1, 7}},          // beyond: padded with -1
  };
  // Every case stores 7, a value absent from the inputs, so the written entry stands out from
  // those kept or padded.
  for (const Case& c : cases) {
    std::vector<int32_t> v = c.before;
    VertexMap::ResizeAndSet(&v, c.index, 7);
    EXPECT_EQ(v, c.after) << c.index;
  }
}

TEST(VertexMapTest, ResetFromSourceVertexKeepsTheLastMappedVertexBelow) {
  struct Case {
    int from;
    std::vector<int32_t> sources;
    std::vector<int32_t> corrections;
  };
  // Input 2 has no image: resetting from 3 falls back to input 1.
  const Case cases[] = {
      {0, {0}, {0}},
      {4, {0, 1, -1, 2}, {0, 1, 3}},
      {3, {0, 1}, {0, 1}},
      {2, {0, 1}, {0, 1}},
      {9, {0, 1, -1, 2, 3}, {0, 1, 3, 4}},  // beyond the map: nothing changes
  };
  for (const Case& c : cases) {
    // A fresh map for each case, because a reset shortens it in place. From 4, input 3 has image
    // 2, so four source entries and three correction entries remain; from 2, input 1 has image 1
    // and two of each remain.
    VertexMap map;
    map.source_to_correction = {0, 1, -1, 2, 3};
    map.correction_to_source = {0, 1, 3, 4};
    map.ResetFromSourceVertex(c.from);
    EXPECT_EQ(map.source_to_correction, c.sources) << c.from;
    EXPECT_EQ(map.correction_to_source, c.corrections) << c.from;
    EXPECT_EQ(map.CorrectionOf(-1), -1);
    // The size is the first index past the end, so this probes the upper bound however far the
    // case has cut the array.
    EXPECT_EQ(map.SourceOf(static_cast<int>(map.correction_to_source.size())), -1);
  }
}

TEST(CorrectionModelUtilsTest, EdgeIndicesRoundTrip) {
  // 5 shifted left by 16 bits gives 0x00050000, and the low index 3 fills the lower half.
  EXPECT_EQ(CorrectionModelUtils::EncodeEdgeIndex(3, 5), 0x00050003u);
  uint32_t low = 0;
  uint32_t high = 0;
  CorrectionModelUtils::DecodeEdgeIndex(0x00050003u, &low, &high);
  EXPECT_EQ(low, 3u);
  EXPECT_EQ(high, 5u);
  // Only the low half of a too large low index is kept.
  EXPECT_EQ(CorrectionModelUtils::EncodeEdgeIndex(0x12345, 1), 0x00012345u);
  // Passing null for the low output checks that one half can be read alone. The marker 0xFFFF must
  // come back from the high half unchanged, which the unsigned shift ensures by not extending the
  // sign.
  CorrectionModelUtils::DecodeEdgeIndex(
      CorrectionModelUtils::EncodeEdgeIndex(7, CorrectionModelUtils::kInvalidEdgeIndex), nullptr,
      &high);
  EXPECT_EQ(high, CorrectionModelUtils::kInvalidEdgeIndex);
}

TEST(CorrectionModelUtilsTest, IsValidInputEdge) {
  // Kept in ascending order, as the binary search in IsValidInputEdge requires.
  const std::vector<std::string> allowed = {"a", "c"};
  struct Case {
    const char* name;
    InputEdge edge;
    int language;
    const std::vector<std::string>* allowed;
    bool valid;
  };
  // Builds a confident key edge in which only text and language vary, so each row using it
  // isolates one rule of the filter. The row for another input type has to construct its edge
  // directly.
  const auto key = [](const std::string& text, int32_t language) {
    return InputEdge(-1, -1, true, KEY_INPUT, text, text, -1, language, 0, 1);
  };
  const Case cases[] = {
      {"key input", key("a", 9), -1, nullptr, true},
      {"other input type", InputEdge(-1, -1, true, TARGET_TOKEN_INPUT, "a", "a", 0, 1), -1,
       nullptr, false},
      {"empty text", key("", 9), -1, nullptr, false},
      {"language asked", key("a", 9), 9, nullptr, true},
      {"other language", key("a", 5), 9, nullptr, false},
      {"edge of any language", key("a", kUnknownLanguage), 9, nullptr, true},
      {"any language asked", key("a", 5), kUnknownLanguage, nullptr, true},
      {"allowed text", key("c", 9), 9, &allowed, true},
      {"text not allowed", key("b", 9), 9, &allowed, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CorrectionModelUtils::IsValidInputEdge(c.edge, c.language, c.allowed), c.valid)
        << c.name;
  }
}

TEST(CorrectionModelUtilsTest, FindConfidentInputIndexTakesTheFirstValidConfidentEdge) {
  // At vertex 1 each rejected edge fails for a different reason: the first is confident but has no
  // text, the second has a text but is not confident. Only "c" passes both tests. Vertex 2 has
  // just an unconfident edge, while 0 and 3 lie outside the accepted range of 1 to the last
  // vertex.
  InputLattice lattice;
  lattice.set_max_in_edge_num(8);
  lattice.AddEdge(InputEdge(-1, -1, true, KEY_INPUT, "", "", 0, 1));
  lattice.AddEdge(InputEdge(-2, -2, false, KEY_INPUT, "b", "c", 0, 1));
  lattice.AddEdge(InputEdge(-3, -3, true, KEY_INPUT, "c", "c", 0, 1));
  lattice.AddEdge(InputEdge(-1, -1, false, KEY_INPUT, "d", "d", 1, 2));
  int index = -1;
  ASSERT_TRUE(CorrectionModelUtils::FindConfidentInputIndex(lattice, 1, -1, nullptr, &index));
  // Looks the edge up by the returned index and compares its text, so the test does not depend on
  // how the lattice orders its in-edges.
  EXPECT_EQ(lattice.in_edge_at(1, index).text, "c");
  EXPECT_FALSE(CorrectionModelUtils::FindConfidentInputIndex(lattice, 2, -1, nullptr, &index));
  EXPECT_FALSE(CorrectionModelUtils::FindConfidentInputIndex(lattice, 0, -1, nullptr, &index));
  EXPECT_FALSE(CorrectionModelUtils::FindConfidentInputIndex(lattice, 3, -1, nullptr, &index));
}

// Only the defaults of the interface.
class DefaultCorrectionModel : public CorrectionModelInterface {
 public:
  void CorrectInputVertex(const InputLattice&, const SeparatorManager&, const VertexMap&, int,
                          CorrectionLattice* lattice) override {
    // Appends an empty vertex, which still meets the rule that each call adds exactly one.
    lattice->emplace_back();
  }
  bool GetReversedOriginalInputPath(const InputLattice&, const SeparatorManager&,
                                    const CorrectionEdge&,
                                    std::vector<lib::lattice::EdgeStub>*) const override {
    return false;
  }
};

TEST(CorrectionModelInterfaceTest, DefaultShouldPruneKeepsCorrectedCompleteTokens) {
  DefaultCorrectionModel model;
  // The low value 5 is the same in every row, so only the syllable bits and the distance decide
  // the outcome.
  const uint64_t complete = 5 | token_utils::kCompleteSyllableBit;
  struct Case {
    int distance;
    uint64_t id;
    bool pruned;
  };
  // Either condition is enough to prune. The last row shows that a partial-syllable bit does not
  // count as the complete one, even at distance 2.
  const Case cases[] = {
      {0, complete, true},  // the decoder already added the exact token
      {1, complete, false},
      {1, 5, true},
      {2, 5 | token_utils::kPartialSyllableBit, true},
  };
  for (const Case& c : cases) {
    // A null dictionary works here because the default ShouldPrune ignores it, along with the
    // start vertex and the score.
    EXPECT_EQ(model.ShouldPrune(c.distance, 0, -1, TokenValue("x", c.id), nullptr), c.pruned)
        << c.distance << " " << c.id;
  }
}

TEST(CorrectionModelInterfaceTest, DefaultRankOrdersByStartThenScoreStably) {
  DefaultCorrectionModel model;
  // Start and score are the sort keys; the id only labels the edge so that the final order can be
  // read back.
  const auto edge = [](int16_t start, float score, uint64_t id) {
    const TokenValue value("x", id);
    return TokenEdge(value, value, false, true, 1, score, score, 0, start, 3);
  };
  // Start 0 comes first, with id 4 (-2) ahead of id 2 (-3). At start 1, id 5 leads with -0.5, and
  // ids 1 and 3 tie at -1, so they keep their input order; an unstable sort could swap them.
  std::vector<TokenEdge> edges = {edge(1, -1, 1), edge(0, -3, 2), edge(1, -1, 3),
                                  edge(0, -2, 4), edge(1, -0.5f, 5)};
  model.Rank(&edges, nullptr);
  std::vector<uint64_t> ids;
  for (const TokenEdge& e : edges) ids.push_back(e.value.token_id());
  EXPECT_THAT(ids, ElementsAre(4, 2, 5, 1, 3));
}

}  // namespace correction_model_test
}  // namespace i18n_input::engine::hmm
