/*
 * Fills one new vertex of a correction lattice and turns edges written there back into input
 * edges. The constructor appends the vertex and Add puts each edge into the lattice's last vertex,
 * so nothing else may append a vertex while a writer is in use. The reverse step,
 * WriteEdgeIndexStubs, needs no writer: it works from the edge's source vertex, its packed indices
 * and the input lattice.
 */
#include "i18n/input/engine/hmm/internal/corrector/correction_vertex_writer.h"

#include <utility>

#include "i18n/input/engine/hmm/internal/corrector/correction_model_utils.h"

namespace i18n_input::engine::hmm {

CorrectionVertexWriter::CorrectionVertexWriter(const VertexMap& vertex_map, int source_vertex,
                                               CorrectionLattice* lattice)
    : vertex_map_(vertex_map),
      source_vertex_(source_vertex),
      end_(static_cast<int16_t>(lattice->size())),
      lattice_(lattice) {
  // end_ was read before this append, so it is the new vertex's own index: a lattice of 3 vertices
  // gives end_ 3.
  lattice_->emplace_back();
}

void CorrectionVertexWriter::Add(int input_start, float score, uint32_t edge_indices,
                                 InputType input_type, int32_t language, int32_t category,
                                 std::string text, CorrectionType type) {
  lattice_->back().emplace_back(static_cast<int16_t>(vertex_map_.CorrectionOf(input_start)), end_,
                                score, source_vertex_, edge_indices, input_type, language,
                                category, std::move(text),
                                /*edit_distance=*/type == kNoCorrection ? 0.0f : 1.0f,
                                /*start_new_root=*/true, type);
}

bool WriteEdgeIndexStubs(const InputLattice& input_lattice, const CorrectionEdge& edge,
                         std::vector<lib::lattice::EdgeStub>* stubs) {
  uint32_t low = 0;
  uint32_t high = 0;
  CorrectionModelUtils::DecodeEdgeIndex(edge.edge_indices, &low, &high);
  if (low == CorrectionModelUtils::kInvalidEdgeIndex) return false;
  stubs->clear();
  stubs->push_back({edge.source_vertex, low});
  if (high == CorrectionModelUtils::kInvalidEdgeIndex) return true;
  // The second stub hangs off the first edge's start; without that edge
  // the first stub alone already fails the caller's check.
  if (edge.source_vertex < 0 || edge.source_vertex > input_lattice.last_vertex() ||
      low >= input_lattice.in_edge_size(edge.source_vertex)) {
    return true;
  }
  // With source vertex 2, low 1 and high 0, and in-edge 1 of vertex 2 starting at vertex 1, the
  // stubs are {2, 1} and {1, 0}.
  stubs->push_back({input_lattice.in_edge_at(edge.source_vertex, low).start_vertex, high});
  return true;
}

}  // namespace i18n_input::engine::hmm
