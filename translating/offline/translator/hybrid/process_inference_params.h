// ProcessInferenceParams: brings the inference parameters of a hybrid or
// transformer model into the form the translator and the runners read. The
// translator runs it once on its own copy before it creates runners.
//
//   InferenceParams inference = params.inference_params();
//   ProcessInferenceParams(&inference);
//   int batch_bound = inference.batch_sizes().empty()
//                         ? inference.max_batch_size()
//                         : inference.batch_sizes(inference.batch_sizes_size() - 1);
#ifndef TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_HYBRID_PROCESS_INFERENCE_PARAMS_H_
#define TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_HYBRID_PROCESS_INFERENCE_PARAMS_H_

#include "vantor/device/mt/embedded/hybrid_model_params.pb.h"

namespace translating::offline::translator::hybrid {

// Graphs of fixed sizes without lists accept exactly the maximum batch size
// and sequence length, which become one-element lists. Both lists come out
// sorted ascending (duplicates stay), and dynamic tensors are released.
void ProcessInferenceParams(InferenceParams* params);

}  // namespace translating::offline::translator::hybrid

#endif  // TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_HYBRID_PROCESS_INFERENCE_PARAMS_H_
