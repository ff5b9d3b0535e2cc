// InputDecoder: owns the input lattice, the first of the engine's three
// lattices, and is its only writer. Its vertices are input positions and its
// edges the scored alternatives of what was typed between two of them.
//
//   InputDecoder decoder;
//   decoder.ResetDecoderSetting(setting);  // capacity, in-edges per vertex
//   decoder.Push({ScoredInput("a", 0)}, KEY_INPUT);  // 1: edge 0->1
//   decoder.AddInputEdge(0, 1, ScoredInput("A", -1), KEY_INPUT, false, nullptr);
//   Range range(1, 1);
//   decoder.BulkInput(sequences, SOURCE_TOKEN_INPUT, &range, nullptr);  // range (1, f)
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_INPUT_DECODER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_INPUT_DECODER_H_

#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/input/bulk_input_lattice_builder.h"
#include "i18n/input/engine/hmm/internal/edges/input_edge.h"
#include "i18n/input/engine/hmm/internal/edges/scored_input.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice.h"
#include "i18n/input/schemas/engine_hmm.pb.h"

namespace i18n_input::engine::hmm {

class InputDecoder : public BulkInputLatticeBuilderDelegate {
 public:
  using Range = lib::lattice::Range;

  InputDecoder();
  InputDecoder(const InputDecoder&) = delete;
  InputDecoder& operator=(const InputDecoder&) = delete;

  // Empties the lattice and takes the vertex limit (field 13), the in-edges
  // kept per vertex (14) and the bulk-input pruning (17) from the setting;
  // bulk edges are confident unless a confident state decoder is configured.
  void ResetDecoderSetting(const proto::DecoderSetting& setting);
  // Closes the bulk region and forgets the vertices from v on.
  void ResetFrom(int v);
  // Closes the bulk region; its edges stay.
  void EndBulkInput();

  // One new input position: an edge from the last vertex to the next per
  // alternative. Returns the new last vertex.
  int Push(const std::vector<ScoredInput>& inputs, InputType type);
  // One edge ending at the last vertex or the one after it; the new last
  // vertex, or -1 (logged) for any other span.
  int AddInputEdge(int start, int end, const ScoredInput& input, InputType type, bool confident,
                   const std::string* confident_text);
  // Opens a bulk region at the last vertex (range (last, last)) or replaces
  // the open one (range (its start, last)); on success the range becomes
  // the region's and *changed_from the first vertex that changed.
  bool BulkInput(const std::vector<ScoredTokenSequence>& sequences, InputType type, Range* range,
                 int* changed_from);
  bool IsValidBulkInputRange(const Range& range) const;
  // Compacts the lattice over a range that ends at the last vertex.
  bool Compact(const Range& range);

  const InputLattice& input_lattice() const { return lattice_; }
  // The last vertex: vertex count - 1, 0 for an empty lattice.
  int LastVertex() const { return lattice_.last_vertex(); }

  // BulkInputLatticeBuilderDelegate:
  void OnBulkInputEdgeAdded(const InputToken& token, InputType type, bool confident, int start,
                            int end) override;
  void OnBulkInputUpdateFinished(const std::vector<LeafNodeInfo>& leaves,
                                 int changed_from) override;
  void OnBulkInputResetFrom(int node) override;

 private:
  void CloseBulkRegion();

  InputLattice lattice_;
  BulkInputLatticeBuilder builder_;
  int bulk_start_ = -1;
  int vertex_limit_ = 0;
  int changed_from_ = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_INPUT_DECODER_H_
