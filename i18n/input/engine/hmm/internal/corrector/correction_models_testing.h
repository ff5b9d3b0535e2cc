// Test helpers of the correction models: the input vertices corrected one
// after another with the vertex map kept as the auto-corrector keeps it,
// and correction edges described as table rows.
//
//   VertexMap map;
//   CorrectionLattice corrections(1);
//   CorrectInputVerticesForTest(&model, input, separators, 1, 3, &map, &corrections);
//   EXPECT_THAT(corrections[3], ElementsAreArray(CorrectionRowMatchers(rows)));
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_CORRECTOR_CORRECTION_MODELS_TESTING_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_CORRECTOR_CORRECTION_MODELS_TESTING_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "i18n/input/engine/hmm/internal/corrector/correction_edge.h"
#include "i18n/input/engine/hmm/internal/corrector/correction_model_interface.h"
#include "i18n/input/engine/hmm/internal/decoder/input_edge.h"
#include "i18n/input/engine/hmm/internal/decoder/separator_manager.h"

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
