// Caps on a package's runner parameters for the fuzz targets: search
// lengths, beams and sizes small enough that a run stays short. Long
// searches are the model's right, not a fault.
#ifndef TRANSLATING_OFFLINE_TRANSLATOR_HYBRID_FUZZ_CAP_RUNNER_PARAMS_H_
#define TRANSLATING_OFFLINE_TRANSLATOR_HYBRID_FUZZ_CAP_RUNNER_PARAMS_H_

#include <algorithm>

#include "vantor/device/mt/embedded/hybrid_model_params.pb.h"

namespace tolva_fuzz {

inline void CapRunnerParams(translating::offline::translator::hybrid::HybridModelParams* params) {
  auto& decoder = *params->mutable_decoder_params();
  if (decoder.has_target_seq_len()) {
    decoder.set_target_seq_len(std::clamp(decoder.target_seq_len(), -1, 16));
  }
  if (decoder.has_target_seq_len_ratio()) {
    decoder.set_target_seq_len_ratio(std::clamp(decoder.target_seq_len_ratio(), -1, 4));
  }
  auto* beam = decoder.mutable_beam_search_params();
  if (beam->has_num_hyps_per_beam()) {
    beam->set_num_hyps_per_beam(std::clamp(beam->num_hyps_per_beam(), -1, 4));
  }
  auto& inference = *params->mutable_inference_params();
  inference.set_num_threads(1);
  inference.set_max_batch_size(std::clamp(inference.max_batch_size(), -1, 4));
  inference.set_max_sequence_length(std::clamp(inference.max_sequence_length(), -1, 16));
  for (int& size : *inference.mutable_batch_sizes()) size = std::clamp(size, -1, 4);
  for (int& length : *inference.mutable_sequence_lengths()) length = std::clamp(length, -1, 16);
}

}  // namespace tolva_fuzz

#endif  // TRANSLATING_OFFLINE_TRANSLATOR_HYBRID_FUZZ_CAP_RUNNER_PARAMS_H_
