// The generation model's breadth-first look-up entry points. Until the
// breadth-first merger lands, no breadth-first iterator is offered.
#include "i18n/input/engine/hmm/internal/storage/generation_model.h"

namespace i18n_input::engine::hmm {

GenerationModelInterface::BFSIterator* GenerationModel::GetBFSTokenIterator(
    const BFSIteratorOptions& options) const {
  return nullptr;
}

GenerationModelInterface::BFSIterator* GenerationModel::GetBFSWordIterator(
    const BFSIteratorOptions& options) const {
  return nullptr;
}

}  // namespace i18n_input::engine::hmm
