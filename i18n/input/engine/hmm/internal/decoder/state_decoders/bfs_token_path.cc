/*
 * Creates the dictionary iterator a decoder is set up for, and turns a path id from such an
 * iterator into token edges whose indexes have been checked against the lattice.
 */
#include "i18n/input/engine/hmm/internal/decoder/state_decoders/bfs_token_path.h"

#include "absl/log/log.h"
#include "i18n/input/schemas/engine_hmm.pb.h"

namespace i18n_input::engine::hmm {

GenerationModelInterface::BFSIterator* NewBFSIterator(
    const GenerationModelInterface& model, int kind,
    const GenerationModelInterface::BFSIteratorOptions& options) {
  switch (kind) {
    case proto::SubStateDecoderSetting::TOKEN_ITERATOR:
      return model.GetBFSTokenIterator(options);
    case proto::SubStateDecoderSetting::WORD_ITERATOR:
      return model.GetBFSWordIterator(options);
    default:
      return nullptr;
  }
}

bool ReadBFSTokenPath(const GenerationModelInterface::BFSIterator& iterator,
                      const TokenLattice& token_lattice, uint64_t path_id,
                      std::vector<lib::lattice::EdgeStub>* path, int32_t* start, float* weight) {
  path->clear();
  if (!iterator.GetReversedLatticeEdgePath(path_id, path) || path->empty()) {
    LOG(ERROR) << "Can't get the reversed lattice edge path";
    return false;
  }
  // The whole path is checked before an edge is read, since callers go on to index the lattice
  // with these stubs.
  for (const lib::lattice::EdgeStub& stub : *path) {
    if (stub.index >= token_lattice.in_edge_size(stub.vertex)) {
      LOG(ERROR) << "Can't get the reversed lattice edge path";
      return false;
    }
  }
  // The path runs from its last token to its first, so back() is where it begins in the input.
  const lib::lattice::EdgeStub& first = path->back();
  *start = token_lattice.in_edge_at(first.vertex, first.index).start_vertex;
  // A failure here comes after path and start were overwritten, so callers must ignore them.
  if (!iterator.GetPathWeight(path_id, weight)) {
    LOG(ERROR) << "Can't get weight of new reversed lattice edge path";
    return false;
  }
  return true;
}

}  // namespace i18n_input::engine::hmm
