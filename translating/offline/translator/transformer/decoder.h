// Decoder: the one-token "decode_step" graph of a transformer model, run
// once per target position for every batch row under a beam search of one
// hypothesis per row. Its self-attention caches ("k_<j>", "v_<j>", each an
// input and an output of shape {batch, steps, model_dim}) stay in the
// graph's input tensors between steps; after step t only slot t is copied
// back from the outputs. The cross-attention inputs ("cross_k_<i>",
// "cross_v_<i>", {batch, source length, model_dim}) are the encoder's
// outputs of the same names, copied in once per batch.
//
//   ASSIGN_OR_RETURN(std::unique_ptr<Decoder> decoder,
//                    Decoder::Create(files, params, &cpu_context));
//   RETURN_IF_ERROR(decoder->Run(batch, encoded.cross_keys, encoded.cross_values,
//                                batch.paddings(), &results));
#ifndef TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_TRANSFORMER_DECODER_H_
#define TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_TRANSFORMER_DECODER_H_

#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/types/span.h"
#include "tensorflow/lite/c/common.h"
#include "translating/offline/translator/hybrid/graph_runner.h"
#include "vantor/device/mt/embedded/batch.h"
#include "vantor/device/mt/embedded/decoded_sequence.h"
#include "vantor/device/mt/embedded/file_handle.h"
#include "vantor/device/mt/embedded/hybrid_model_params.pb.h"

namespace translating::offline::translator::transformer {

class Decoder : public hybrid::StepDecoder {
 public:
  // Builds the graph from the file that `model_files` names for
  // "decode_step", finds its caches and cross-attention inputs and checks
  // the signature; INTERNAL naming what is missing. The beam search must
  // keep one hypothesis per row (num_hyps_per_beam 1, INVALID_ARGUMENT
  // otherwise). The interpreter shares `context` (may be null), which must
  // outlive the decoder. The decoder keeps its own reference to the file.
  static absl::StatusOr<std::unique_ptr<Decoder>> Create(
      const vantor::device::mt::embedded::FileHandleMap& files,
      const hybrid::HybridModelParams& params, tflite::ExternalCpuBackendContext* context);

  ~Decoder() override;

  // Searches target sequences for every slot of `batch` over the encoder's
  // cross-attention keys and values (in index order) and the source
  // `paddings` (batch-major, 1 where no token sits), and appends one list
  // of hypotheses (best first) per sequence added to the batch. An encoder
  // output without a decode-step input of its name fails the run before
  // anything is written. Nothing is appended when it fails; the decoder
  // stays usable.
  absl::Status Run(
      const vantor::device::mt::embedded::Batch& batch,
      const std::vector<const TfLiteTensor*>& cross_keys,
      const std::vector<const TfLiteTensor*>& cross_values, absl::Span<const float> paddings,
      std::vector<std::vector<vantor::device::mt::embedded::DecodedSequence>>* results);

  // Shapes the graph for `batch_size` rows, sources of `source_length` and
  // caches of `max_steps` slots, and allocates it.
  absl::Status ResizeAndAllocateTensors(int batch_size, int source_length, int max_steps);
  // Copies slot `time_step` of every cache row from the cache's output to
  // its input; the other slots keep their values.
  absl::Status CopyStates(int time_step);

  // The third dimension of "k_0" as the model stores it.
  int model_dim() const { return model_dim_; }
  // "k_0", "v_0", "k_1", ...
  const std::vector<std::string>& state_names() const { return step_state_names(); }
  // "cross_k_0", "cross_v_0", ...
  const std::vector<std::string>& cross_names() const { return cross_names_; }

 private:
  // Create, past finding the file.
  static absl::StatusOr<std::unique_ptr<Decoder>> CreateFromFile(
      const hybrid::GraphFile& file, const hybrid::HybridModelParams& params,
      tflite::ExternalCpuBackendContext* context);
  Decoder(int model_dim, std::vector<std::string> state_names,
          std::vector<std::string> cross_names, const hybrid::DecoderParams& decoder_params,
          std::unique_ptr<tflite::FlatBufferModel> model,
          std::unique_ptr<tflite::Interpreter> step_interpreter);

  // Puts the cross-attention keys and values and the paddings in place and
  // zeroes the caches.
  absl::Status Prepare(const SearchShape& shape, const std::vector<const TfLiteTensor*>& cross_keys,
                       const std::vector<const TfLiteTensor*>& cross_values,
                       absl::Span<const float> paddings);
  // Writes the step's position into "time_step".
  absl::Status BeforeStep(int t) override;
  // None: the search keeps no attention.
  absl::StatusOr<absl::Span<const float>> AttentionProbs(int rows, int source_length) override;
  absl::Status AfterStep(int t, absl::Span<const int> parents) override;
  absl::Status ShapeForOneStep() override;
  // OK when every encoder output has a cross-attention input of its name.
  absl::Status CheckCrossInputs(size_t num_keys, size_t num_values) const;

  const int model_dim_;
  const std::vector<std::string> cross_names_;
};

}  // namespace translating::offline::translator::transformer

#endif  // TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_TRANSFORMER_DECODER_H_
