// The generation model's breadth-first look-up as the state decoders use
// it: the iterator of a decoder's kind, and the token path of an entry (the
// token edges its path id names, the first token's start vertex and the
// path's weight, checked against the token lattice).
//
//   scoped_destroyable_ptr<GenerationModelInterface::BFSIterator> iterator(
//       NewBFSIterator(model, setting.generation_model_iterator_type(), options));
//   std::vector<lib::lattice::EdgeStub> path;  // last token first
//   int32_t start = 0;
//   float weight = 0;
//   if (!ReadBFSTokenPath(*iterator, token_lattice, entry.path_id, &path,
//   &start, &weight)) skip;
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_BFS_TOKEN_PATH_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_BFS_TOKEN_PATH_H_

#include <stdint.h>

#include <vector>

#include "i18n/input/engine/hmm/internal/edges/token_edge.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice.h"
#include "i18n/input/engine/hmm/public/generation_model_interface.h"

namespace i18n_input::engine::hmm {

// A token iterator for kind 0, a word iterator for kind 1, else null.
// Owned by the caller.
GenerationModelInterface::BFSIterator* NewBFSIterator(
    const GenerationModelInterface& model, int kind,
    const GenerationModelInterface::BFSIteratorOptions& options);

// False, with an error log, when the iterator cannot give the path or its
// weight, or when the path is empty or names an edge the lattice does not
// keep.
bool ReadBFSTokenPath(const GenerationModelInterface::BFSIterator& iterator,
                      const TokenLattice& token_lattice, uint64_t path_id,
                      std::vector<lib::lattice::EdgeStub>* path, int32_t* start, float* weight);

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_BFS_TOKEN_PATH_H_
