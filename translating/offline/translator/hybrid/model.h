// Model: the runner for translation models stored as three TensorFlow Lite
// graphs (an encoder, and the initialisation and step graphs of a recurrent
// decoder with attention), searched with a beam search.
//
//   ASSIGN_OR_RETURN(std::unique_ptr<base::MTModel> runner,
//                    Model::Create(model_dir, spec.hybrid_model_params()));
//   std::vector<std::vector<DecodedSequence>> results;
//   RETURN_IF_ERROR(runner->Run(batch, &results));
//
// The translator normalises the inference parameters (ProcessInferenceParams)
// before it creates runners. Batches must be batch-major.
#ifndef TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_HYBRID_MODEL_H_
#define TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_HYBRID_MODEL_H_

#include <vector>

#include "absl/status/status.h"
#include "translating/offline/translator/hybrid/decoder.h"
#include "translating/offline/translator/hybrid/encoder.h"
#include "translating/offline/translator/hybrid/graph_runner.h"
#include "vantor/device/mt/embedded/batch.h"
#include "vantor/device/mt/embedded/decoded_sequence.h"

namespace translating::offline::translator::hybrid {

// Create, IsSupportedBatchAndSeqLen and Run come from GraphModel.
class Model : public GraphModel<Model, Encoder, Decoder> {
 public:
  ~Model() override;

 private:
  friend class GraphModel<Model, Encoder, Decoder>;
  using GraphModel::GraphModel;

  // The encodings go to the decoder with the encoder's paddings when it
  // gives them (time-major models), the batch's otherwise.
  static absl::Status Decode(
      Decoder& decoder, const vantor::device::mt::embedded::Batch& batch,
      const EncoderOutput& encoded,
      std::vector<std::vector<vantor::device::mt::embedded::DecodedSequence>>* results);
};

}  // namespace translating::offline::translator::hybrid

#endif  // TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_HYBRID_MODEL_H_
