// CorrectionEdge: an edge of the auto-corrector's correction lattice, a
// corrected (or copied) stretch of input that the token dictionary's
// breadth-first search may spell tokens over; VertexMap: the two-way map
// between input vertices and correction vertices.
//
//   VertexMap map;                                   // input 0 <-> correction 0
//   VertexMap::ResizeAndSet(&map.source_to_correction, 3, 1);  // {0, -1, -1, 1}
//   map.ResetFromSourceVertex(3);                    // keeps input vertices 0..0
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_CORRECTOR_CORRECTION_EDGE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_CORRECTOR_CORRECTION_EDGE_H_

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/internal/edges/scored_input.h"
#include "i18n/input/engine/hmm/public/token_value.h"

namespace i18n_input::engine::hmm {

// Bits, so that the kinds met along a path can be or-ed.
enum CorrectionType : uint8_t {
  kNoCorrection = 0,            // a copy of an input edge
  kMisorderCorrection = 2,      // two adjacent units transposed
  kMissingCorrection = 4,       // a unit inserted
  kRedundancyCorrection = 8,    // a unit dropped
  kReplacementCorrection = 16,  // a unit replaced (case conversion too)
  kFuzzyCorrection = 32,        // a unit replaced through a mapping table
};

struct CorrectionEdge {
  CorrectionEdge() = default;
  CorrectionEdge(int16_t start, int16_t end, float score, int32_t source_vertex,
                 uint32_t edge_indices, InputType input_type, int32_t language, int32_t category,
                 std::string text, float edit_distance, bool start_new_root,
                 CorrectionType correction_type)
      : start(start),
        end(end),
        score(score),
        source_vertex(source_vertex),
        edge_indices(edge_indices),
        input_type(input_type),
        language(language),
        category(category),
        text(std::move(text)),
        edit_distance(edit_distance),
        start_new_root(start_new_root),
        correction_type(correction_type) {}

  // Correction vertices; start is -1 when its input vertex has no image.
  int16_t start = 0;
  int16_t end = 0;
  float score = 0;
  // The input vertex whose correction made the edge.
  int32_t source_vertex = 0;
  // Low half: in-edge of the source vertex; high half: in-edge of that
  // edge's start vertex (CorrectionModelUtils::EncodeEdgeIndex).
  uint32_t edge_indices = 0;
  InputType input_type = KEY_INPUT;
  int32_t language = kUnknownLanguage;  // any
  int32_t category = -1;
  std::string text;
  float edit_distance = 0;
  bool start_new_root = true;
  CorrectionType correction_type = kNoCorrection;
};

// One inner vector per correction vertex; vertex 0 holds no edge.
using CorrectionLattice = std::vector<std::vector<CorrectionEdge>>;

struct VertexMap {
  // Indexed by input vertex; -1: no correction vertex.
  std::vector<int32_t> source_to_correction{0};
  // Indexed by correction vertex; -1: none.
  std::vector<int32_t> correction_to_source{0};

  // Below the size: truncates to index + 1 entries and sets the last;
  // otherwise pads with -1 up to index and appends value.
  static void ResizeAndSet(std::vector<int32_t>* v, int index, int32_t value);
  // Forgets the images of input vertices from v on (keeping at least the
  // last mapped vertex below v and the correction vertices up to its image).
  void ResetFromSourceVertex(int v);
  // The image of an input vertex, -1 outside the map.
  int32_t CorrectionOf(int source) const;
  // The input vertex of a correction vertex, -1 outside the map.
  int32_t SourceOf(int correction) const;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_CORRECTOR_CORRECTION_EDGE_H_
