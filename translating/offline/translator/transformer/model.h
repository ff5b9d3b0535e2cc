// Model: the runner for transformer translation models stored as two
// TensorFlow Lite graphs: "encode", which also gives every decoder layer's
// cross-attention keys and values, and the one-token "decode_step" with
// its self-attention caches, searched with one hypothesis per batch row.
//
//   ASSIGN_OR_RETURN(std::unique_ptr<base::MTModel> runner,
//                    Model::Create(model_dir, spec.hybrid_model_params()));
//   std::vector<std::vector<DecodedSequence>> results;
//   RETURN_IF_ERROR(runner->Run(batch, &results));
//
// The translator normalises the inference parameters
// (hybrid::ProcessInferenceParams) before it creates runners. Batches must
// be batch-major.
#ifndef TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_TRANSFORMER_MODEL_H_
#define TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_TRANSFORMER_MODEL_H_

#include <vector>

#include "absl/status/status.h"
#include "translating/offline/translator/hybrid/graph_runner.h"
#include "translating/offline/translator/transformer/decoder.h"
#include "translating/offline/translator/transformer/encoder.h"
#include "vantor/device/mt/embedded/batch.h"
#include "vantor/device/mt/embedded/decoded_sequence.h"

namespace translating::offline::translator::transformer {

// Create, IsSupportedBatchAndSeqLen and Run come from hybrid::GraphModel.
class Model : public hybrid::GraphModel<Model, Encoder, Decoder> {
 public:
  ~Model() override;

 private:
  friend class hybrid::GraphModel<Model, Encoder, Decoder>;
  using GraphModel::GraphModel;

  // The transformer encoder gives no paddings: the batch's own are used.
  static absl::Status Decode(
      Decoder& decoder, const vantor::device::mt::embedded::Batch& batch,
      const EncoderOutput& encoded,
      std::vector<std::vector<vantor::device::mt::embedded::DecodedSequence>>* results);
};

}  // namespace translating::offline::translator::transformer

#endif  // TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_TRANSFORMER_MODEL_H_
