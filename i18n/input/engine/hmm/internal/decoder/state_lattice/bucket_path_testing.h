// Test helper: a path factory over stored in-edge runs, the way the token and
// state decoders keep the paths of their edges, so that tests can build real
// token builders over hand-made lattices.
//
//   BucketPathFactory<TokenEdge, InputLattice> token_paths(input_lattice);
//   uint32_t ref = token_paths.Save(/*end_vertex=*/2, {/*last edge*/ 0, /*first
//   edge*/ 0}); token_lattice.AddEdge(TokenEdge(value, value, true, 0, 0, ref,
//   0, 2));
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_BUCKET_PATH_TESTING_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_BUCKET_PATH_TESTING_H_

#include <stdint.h>

#include <optional>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/decoding_state.h"
#include "i18n/input/engine/hmm/internal/edges/token_edge.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_path.h"
#include "i18n/input/engine/hmm/lib/lattice/object_sequence_buckets.h"

namespace i18n_input::engine::hmm {

template <typename Upper, typename Lower>
class BucketPathFactory
    : public lib::lattice::LatticePathIteratorFactory<Upper, Lower> {
public:
  explicit BucketPathFactory(const Lower &lower) : lower_(lower) {}
  typename lib::lattice::LatticePathIteratorFactory<Upper, Lower>::Iterator
  GetIterator(const Upper &upper) const override {
    return lib::lattice::PathIteratorFor(upper.end_vertex, Reference(upper),
                                         buckets_, lower_);
  }
  // In-edge indices, last edge first; returns the packed path reference.
  uint32_t Save(int end_vertex, const std::vector<int> &in_edges) {
    std::optional<uint32_t> ref = lib::lattice::SavePath(
        &buckets_, end_vertex, in_edges.begin(), in_edges.end());
    EXPECT_TRUE(ref.has_value());
    return ref.value_or(0);
  }

private:
  static uint32_t Reference(const TokenEdge &e) { return e.input_path; }
  static uint32_t Reference(const DecodingState &s) { return s.path_reference; }
  const Lower &lower_;
  lib::lattice::ObjectSequenceBuckets<int16_t> buckets_;
};

} // namespace i18n_input::engine::hmm

#endif // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_BUCKET_PATH_TESTING_H_
