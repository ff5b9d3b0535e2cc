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

#include "absl/base/thread_annotations.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "absl/types/span.h"
#include "tensorflow/lite/c/common.h"
#include "translating/offline/translator/hybrid/hybrid_model_params.pb.h"
#include "vantor/device/mt/embedded/batch.h"
#include "vantor/device/mt/embedded/decoded_sequence.h"
#include "vantor/device/mt/embedded/file_handle.h"

namespace tflite {
class ExternalCpuBackendContext;
class FlatBufferModel;
class Interpreter;
}  // namespace tflite

namespace translating {
namespace offline {
namespace translator {
namespace transformer {

class Decoder {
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

  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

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
  // Zeroes every cache input.
  absl::Status ResetStates();
  // Copies slot `time_step` of every cache row from the cache's output to
  // its input; the other slots keep their values.
  absl::Status CopyStates(int time_step);
  // Keeps `handle` alive as long as the decoder, under `file_name`.
  void TakeOwnership(absl::string_view file_name,
                     const std::shared_ptr<const vantor::device::mt::embedded::FileHandle>& handle);

  // The third dimension of "k_0" as the model stores it.
  int model_dim() const { return model_dim_; }
  // "k_0", "v_0", "k_1", ...
  const std::vector<std::string>& state_names() const { return state_names_; }
  // "cross_k_0", "cross_v_0", ...
  const std::vector<std::string>& cross_names() const { return cross_names_; }
  // The step graph, for tests and benchmarks that drive single steps; valid
  // after ResizeAndAllocateTensors.
  tflite::Interpreter* step_interpreter() { return step_interpreter_.get(); }

 private:
  // A cache's tensors in the step graph.
  struct StateTensors {
    std::string name;
    TfLiteTensor* input = nullptr;
    const TfLiteTensor* output = nullptr;
  };

  Decoder(int model_dim, std::vector<std::string> state_names,
          std::vector<std::string> cross_names, const hybrid::DecoderParams& decoder_params,
          std::unique_ptr<tflite::FlatBufferModel> model,
          std::unique_ptr<tflite::Interpreter> step_interpreter);

  absl::Status RunLocked(
      const vantor::device::mt::embedded::Batch& batch,
      const std::vector<const TfLiteTensor*>& cross_keys,
      const std::vector<const TfLiteTensor*>& cross_values, absl::Span<const float> paddings,
      std::vector<std::vector<vantor::device::mt::embedded::DecodedSequence>>* results)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  // OK when every encoder output has a cross-attention input of its name.
  absl::Status CheckCrossInputs(size_t num_keys, size_t num_values) const;

  const int model_dim_;
  const std::vector<std::string> state_names_;
  const std::vector<std::string> cross_names_;
  const hybrid::DecoderParams decoder_params_;
  vantor::device::mt::embedded::FileHandleMap files_;
  std::unique_ptr<tflite::FlatBufferModel> model_;
  std::unique_ptr<tflite::Interpreter> step_interpreter_;
  absl::Mutex mutex_;
  // One entry per state name, in the same order.
  std::vector<StateTensors> states_;
};

}  // namespace transformer
}  // namespace translator
}  // namespace offline
}  // namespace translating

#endif  // TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_TRANSFORMER_DECODER_H_
