/*
 * Completes, sorts and finalizes a message of inference parameters in place.
 */
#include "translating/offline/translator/hybrid/process_inference_params.h"

#include <algorithm>

namespace translating::offline::translator::hybrid {

void ProcessInferenceParams(InferenceParams* params) {
  // A single given list is enough to skip this, and the other then stays empty.
  if (!params->dynamic_size() && params->batch_sizes().empty() &&
      params->sequence_lengths().empty()) {
    params->add_batch_sizes(params->max_batch_size());
    params->add_sequence_lengths(params->max_sequence_length());
  }
  // Ascending order puts the largest size last, where callers can read it.
  std::sort(params->mutable_batch_sizes()->begin(), params->mutable_batch_sizes()->end());
  std::sort(params->mutable_sequence_lengths()->begin(),
            params->mutable_sequence_lengths()->end());
  params->set_release_dynamic_tensors(true);
}

}  // namespace translating::offline::translator::hybrid
