// Test helpers of the correction models: the input vertices corrected one
// after another with the vertex map kept as the auto-corrector keeps it,
// and correction edges described as table rows.
//
//   VertexMap map;
//   CorrectionLattice corrections(1);
//   CorrectInputVerticesForTest(&model, input, separators, 1, 3, &map, &corrections);
//   EXPECT_THAT(corrections[3], ElementsAreArray(CorrectionRowMatchers(rows, 3, 3)));
//   std::unique_ptr<ForwardTokenDictionary> dict = ForwardDictionaryForTest(1, {{"ab", id}});
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_CORRECTOR_CORRECTION_MODELS_TESTING_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_CORRECTOR_CORRECTION_MODELS_TESTING_H_

#include <stdint.h>

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "i18n/input/engine/hmm/internal/corrector/correction_edge.h"
#include "i18n/input/engine/hmm/internal/corrector/correction_model_interface.h"
#include "i18n/input/engine/hmm/internal/edges/input_edge.h"
#include "i18n/input/engine/hmm/internal/edges/separator_manager.h"
#include "i18n/input/engine/hmm/internal/edges/token_edge.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/forward_token_dictionary.h"
#include "testing/input_method_dictionaries/forward_token_dictionary_writer.h"

namespace i18n_input::engine::hmm {

// Corrects input vertices first..last in order, mapping each to the
// correction vertex the model appended.
inline void CorrectInputVerticesForTest(CorrectionModelInterface* model,
                                        const InputLattice& input,
                                        const SeparatorManager& separators, int first, int last,
                                        VertexMap* map, CorrectionLattice* corrections) {
  for (int v = first; v <= last; ++v) {
    model->CorrectInputVertex(input, separators, *map, v, corrections);
    const int32_t appended = static_cast<int32_t>(corrections->size()) - 1;
    VertexMap::ResizeAndSet(&map->source_to_correction, v, appended);
    VertexMap::ResizeAndSet(&map->correction_to_source, appended, v);
  }
}

// A forward token dictionary of any language whose keys are the texts of
// `tokens` (in byte order, their ids' index bits ascending).
inline std::unique_ptr<ForwardTokenDictionary> ForwardDictionaryForTest(
    int category, const std::vector<std::pair<std::string, uint64_t>>& tokens) {
  return tolva_testing::BuildForwardTokenDictionary(
      tolva_testing::ForwardTokenSpecOf(category, kUnknownLanguage, tokens));
}

// (start, token string, token id) of the token lattice's edges ending at v.
struct TokenAtForTest {
  int start;
  std::string text;
  uint64_t id;
  bool operator==(const TokenAtForTest&) const = default;
  friend void PrintTo(const TokenAtForTest& t, std::ostream* os) {
    *os << "(" << t.start << ", \"" << t.text << "\", 0x" << std::hex << t.id << std::dec << ")";
  }
};
inline std::vector<TokenAtForTest> TokensEndingAtForTest(const TokenLattice& tokens,
                                                         const TokenDictionaryInterface& dictionary,
                                                         int v) {
  std::vector<TokenAtForTest> out;
  if (v < 0 || static_cast<size_t>(v) >= tokens.vertex_size()) return out;
  for (size_t i = 0; i < tokens.in_edge_size(v); ++i) {
    const TokenEdge& e = tokens.in_edge_at(v, i);
    std::string text;
    dictionary.GetToken(e.value, &text);
    out.push_back({e.start_vertex, text, e.value.token_id()});
  }
  return out;
}

// One expected correction edge; a copy (kNoCorrection) has edit distance
// 0, a correction 1.
struct CorrectionRow {
  int start;
  std::string text;
  float score;
  uint32_t edge_indices;
  CorrectionType type;
  int32_t language;
  int32_t category;
};

inline std::vector<::testing::Matcher<const CorrectionEdge&>> CorrectionRowMatchers(
    const std::vector<CorrectionRow>& rows, int end, int source_vertex) {
  using ::testing::Field;
  std::vector<::testing::Matcher<const CorrectionEdge&>> matchers;
  for (const CorrectionRow& row : rows) {
    matchers.push_back(::testing::AllOf(
        Field("start", &CorrectionEdge::start, row.start),
        Field("end", &CorrectionEdge::end, end),
        Field("text", &CorrectionEdge::text, row.text),
        Field("score", &CorrectionEdge::score, ::testing::FloatEq(row.score)),
        Field("source_vertex", &CorrectionEdge::source_vertex, source_vertex),
        Field("edge_indices", &CorrectionEdge::edge_indices, row.edge_indices),
        Field("correction_type", &CorrectionEdge::correction_type, row.type),
        Field("edit_distance", &CorrectionEdge::edit_distance,
              row.type == kNoCorrection ? 0.0f : 1.0f),
        Field("input_type", &CorrectionEdge::input_type, KEY_INPUT),
        Field("language", &CorrectionEdge::language, row.language),
        Field("category", &CorrectionEdge::category, row.category),
        Field("start_new_root", &CorrectionEdge::start_new_root, true)));
  }
  return matchers;
}

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_CORRECTOR_CORRECTION_MODELS_TESTING_H_
