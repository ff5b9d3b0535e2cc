// Decoder: the recurrent decoder with attention of a hybrid model, stored as
// two TensorFlow Lite graphs: "decoder_init_0", run once per batch over the
// encodings, and "decoder_step_0", run once per target position for every
// hypothesis of a beam search.
//
//   ASSIGN_OR_RETURN(std::unique_ptr<Decoder> decoder,
//                    Decoder::Create(files, params, &cpu_context));
//   RETURN_IF_ERROR(decoder->Run(batch, *encodings, paddings, &results));
//
// Source-side tensors are batch-major ({batch, length, ...}) when the
// inference parameters say `batch_major`, time-major otherwise; the step
// input "atten_init:source_contexts:00" is batch-major in both. The step
// graph's states ("beam_state..." inputs, each also an output, one row per
// hypothesis) stay in its input tensors between steps and are reordered by
// the beam search's parents.
#ifndef TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_HYBRID_DECODER_H_
#define TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_HYBRID_DECODER_H_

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
namespace hybrid {

class Decoder {
 public:
  // Builds both graphs from the files that `model_files` names for
  // "decoder_init_0" and "decoder_step_0" and checks their signatures;
  // INTERNAL naming what is missing. The interpreters share `context` (may
  // be null), which must outlive the decoder. The decoder keeps its own
  // references to both files.
  static absl::StatusOr<std::unique_ptr<Decoder>> Create(
      const vantor::device::mt::embedded::FileHandleMap& files, const HybridModelParams& params,
      tflite::ExternalCpuBackendContext* context);

  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // Searches target sequences for every slot of `batch` over the encoder's
  // `encodings` and the source `paddings` (1 where no token sits) in the
  // model's layout, and appends one list of hypotheses (best first) per
  // sequence added to the batch. Nothing is appended when it fails; the
  // decoder stays usable.
  absl::Status Run(
      const vantor::device::mt::embedded::Batch& batch, const TfLiteTensor& encodings,
      absl::Span<const float> paddings,
      std::vector<std::vector<vantor::device::mt::embedded::DecodedSequence>>* results);

  // Shapes both graphs for `batch_size` sources of `source_length` and
  // num_hyps_per_beam x batch_size hypotheses, and allocates them.
  absl::Status ResizeAndAllocateTensors(int batch_size, int num_hyps_per_beam, int source_length);
  // Zeroes every state input of the step graph.
  absl::Status ResetStates();
  // Row k of every state input becomes row parents[k] of that state's
  // output; `parents` has one entry per hypothesis.
  absl::Status ShuffleAndCopyStates(absl::Span<const int> parents);
  // Keeps `handle` alive as long as the decoder, under `file_name`.
  void TakeOwnership(absl::string_view file_name,
                     const std::shared_ptr<const vantor::device::mt::embedded::FileHandle>& handle);

  // The step graph, for benchmarks that time one step; valid after
  // ResizeAndAllocateTensors.
  tflite::Interpreter* step_interpreter() { return step_interpreter_.get(); }

 private:
  // A state's tensors in the step graph and its row width.
  struct StateTensors {
    std::string name;
    int width = 0;
    TfLiteTensor* input = nullptr;
    const TfLiteTensor* output = nullptr;
  };

  Decoder(int encoder_model_dim, int decoder_model_dim, bool batch_major,
          std::vector<std::string> state_names, const DecoderParams& decoder_params,
          std::unique_ptr<tflite::FlatBufferModel> init_model,
          std::unique_ptr<tflite::FlatBufferModel> step_model,
          std::unique_ptr<tflite::Interpreter> init_interpreter,
          std::unique_ptr<tflite::Interpreter> step_interpreter);

  absl::Status RunLocked(
      const vantor::device::mt::embedded::Batch& batch, const TfLiteTensor& encodings,
      absl::Span<const float> paddings,
      std::vector<std::vector<vantor::device::mt::embedded::DecodedSequence>>* results)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  // The state's tensors, checked to hold `rows` rows of its width.
  absl::Status CheckState(const StateTensors& state, size_t rows) const;

  const int encoder_model_dim_;
  const int decoder_model_dim_;
  const bool batch_major_;
  const std::vector<std::string> state_names_;
  const DecoderParams decoder_params_;
  absl::Mutex mutex_;
  vantor::device::mt::embedded::FileHandleMap files_;
  std::unique_ptr<tflite::FlatBufferModel> init_model_;
  std::unique_ptr<tflite::FlatBufferModel> step_model_;
  std::unique_ptr<tflite::Interpreter> init_interpreter_;
  std::unique_ptr<tflite::Interpreter> step_interpreter_;
  // One entry per state name, in the same order.
  std::vector<StateTensors> states_;
};

}  // namespace hybrid
}  // namespace translator
}  // namespace offline
}  // namespace translating

#endif  // TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_HYBRID_DECODER_H_
