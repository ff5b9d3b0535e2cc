// CorrectionModelUtils: what the correction models share: packing two
// in-edge indices into one CorrectionEdge::edge_indices, choosing the input
// edges a model may correct, and the default order of corrected tokens.
//
//   uint32_t packed = CorrectionModelUtils::EncodeEdgeIndex(3, 5);  // 0x00050003
//   int in_edge = -1;
//   if (CorrectionModelUtils::FindConfidentInputIndex(lattice, v, -1, nullptr, &in_edge)) ...
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_CORRECTOR_CORRECTION_MODEL_UTILS_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_CORRECTOR_CORRECTION_MODEL_UTILS_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/edges/input_edge.h"
#include "i18n/input/engine/hmm/internal/edges/token_edge.h"

namespace i18n_input::engine::hmm {

class CorrectionModelUtils {
 public:
  // A half of edge_indices that names no in-edge.
  static constexpr uint32_t kInvalidEdgeIndex = 0xFFFF;
  static constexpr int kInvalidLanguageId = -1;
  static constexpr int kEdgeIndexBitsNum = 16;
  // The least distance of a vertex no path is known to reach.
  static constexpr int kMaxEditDistance = 0x7FFF;
  static constexpr float kInvalidLogProb = -100.0f;

  // (high << 16) | (low & 0xFFFF).
  static uint32_t EncodeEdgeIndex(uint32_t low, uint32_t high) {
    return (high << kEdgeIndexBitsNum) | (low & kInvalidEdgeIndex);
  }
  // Either output may be null.
  static void DecodeEdgeIndex(uint32_t packed, uint32_t* low, uint32_t* high) {
    if (low != nullptr) *low = packed & kInvalidEdgeIndex;
    if (high != nullptr) *high = packed >> kEdgeIndexBitsNum;
  }

  // A key input with a text, of `language` (or any language when it is -1
  // or 26; an edge of language 26 passes every language), and, when
  // `allowed_texts` (sorted) is given, with one of those texts.
  static bool IsValidInputEdge(const InputEdge& edge, int language,
                               const std::vector<std::string>* allowed_texts);
  // The first confident in-edge of `vertex` that IsValidInputEdge accepts;
  // false when there is none or the vertex is 0 or beyond the lattice.
  static bool FindConfidentInputIndex(const InputLattice& lattice, int vertex, int language,
                                      const std::vector<std::string>* allowed_texts,
                                      int* index);

  // The earlier start first, then the higher score.
  static bool StartVertexAndScoreComparator(const TokenEdge& a, const TokenEdge& b) {
    if (a.start_vertex != b.start_vertex) return a.start_vertex < b.start_vertex;
    return a.score > b.score;
  }
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_CORRECTOR_CORRECTION_MODEL_UTILS_H_
