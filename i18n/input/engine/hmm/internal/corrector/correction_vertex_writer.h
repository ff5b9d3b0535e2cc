// CorrectionVertexWriter: what the Korean and pinyin models share when they
// fill a correction vertex: the new vertex appended to the correction
// lattice, each edge's input start vertex mapped to its correction vertex,
// and the input path of an edge read back from its two packed in-edge
// indices.
//
//   CorrectionVertexWriter writer(vertex_map, /*source_vertex=*/v, &correction_lattice);
//   writer.Add(edge.start_vertex, edge.score, CorrectionModelUtils::EncodeEdgeIndex(a, b),
//              KEY_INPUT, edge.language, edge.category, "ba", kMisorderCorrection);
//   std::vector<lib::lattice::EdgeStub> stubs;
//   WriteEdgeIndexStubs(input_lattice, writer.edges()->back(), &stubs);  // (v, a), (s, b)
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_CORRECTOR_CORRECTION_VERTEX_WRITER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_CORRECTOR_CORRECTION_VERTEX_WRITER_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/corrector/correction_edge.h"
#include "i18n/input/engine/hmm/internal/edges/input_edge.h"
#include "i18n/input/engine/hmm/internal/edges/scored_input.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice.h"

namespace i18n_input::engine::hmm {

class CorrectionVertexWriter {
 public:
  // Appends an empty correction vertex to `lattice` (not owned) and writes
  // the edges of `source_vertex` into it.
  CorrectionVertexWriter(const VertexMap& vertex_map, int source_vertex,
                         CorrectionLattice* lattice);

  // An edge from the image of `input_start` (-1 when it has none) to the new
  // vertex, starting a new root. A copy (kNoCorrection) has edit distance 0,
  // every correction 1.
  void Add(int input_start, float score, uint32_t edge_indices, InputType input_type,
           int32_t language, int32_t category, std::string text, CorrectionType type);

  std::vector<CorrectionEdge>* edges() { return &lattice_->back(); }
  int source_vertex() const { return source_vertex_; }

 private:
  const VertexMap& vertex_map_;
  const int source_vertex_;
  const int16_t end_;
  CorrectionLattice* const lattice_;
};

// Replaces `stubs` by the input edges `edge` stands for, last first: the
// in-edge of its source vertex named by the low half of its edge indices
// and, when the high half names one, that in-edge's start vertex with the
// high half. False (stubs untouched) when the low half names none. A stub
// naming no kept in-edge is still written, for the caller to reject.
bool WriteEdgeIndexStubs(const InputLattice& input_lattice, const CorrectionEdge& edge,
                          std::vector<lib::lattice::EdgeStub>* stubs);

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_CORRECTOR_CORRECTION_VERTEX_WRITER_H_
