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

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/types/span.h"
#include "tensorflow/lite/c/common.h"
#include "translating/offline/translator/hybrid/graph_runner.h"
#include "vantor/device/mt/embedded/batch.h"
#include "vantor/device/mt/embedded/decoded_sequence.h"
#include "vantor/device/mt/embedded/file_handle.h"
#include "vantor/device/mt/embedded/hybrid_model_params.pb.h"

namespace translating::offline::translator::hybrid {

class Decoder : public StepDecoder {
 public:
  // Builds both graphs from the files that `model_files` names for
  // "decoder_init_0" and "decoder_step_0" and checks their signatures;
  // INTERNAL naming what is missing. The interpreters share `context` (may
  // be null), which must outlive the decoder. The decoder keeps its own
  // references to both files.
  static absl::StatusOr<std::unique_ptr<Decoder>> Create(
      const vantor::device::mt::embedded::FileHandleMap& files, const HybridModelParams& params,
      tflite::ExternalCpuBackendContext* context);

  ~Decoder() override;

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
  // Row k of every state input becomes row parents[k] of that state's
  // output; `parents` has one entry per hypothesis.
  absl::Status ShuffleAndCopyStates(absl::Span<const int> parents);

 private:
  Decoder(int encoder_model_dim, int decoder_model_dim, bool batch_major,
          std::vector<std::string> state_names, const DecoderParams& decoder_params,
          std::unique_ptr<tflite::FlatBufferModel> init_model,
          std::unique_ptr<tflite::FlatBufferModel> step_model,
          std::unique_ptr<tflite::Interpreter> init_interpreter,
          std::unique_ptr<tflite::Interpreter> step_interpreter);

  // Runs the initialisation graph over the encodings and puts the source
  // side and the first attention context into the step graph.
  absl::Status Prepare(const SearchShape& shape, const TfLiteTensor& encodings,
                       absl::Span<const float> paddings);
  absl::Status BeforeStep(int t) override;
  absl::StatusOr<absl::Span<const float>> AttentionProbs(int rows, int source_length) override;
  absl::Status AfterStep(int t, absl::Span<const int> parents) override;
  absl::Status ShapeForOneStep() override;
  // The state's tensors, checked to hold `rows` rows of its width.
  absl::Status CheckState(const StateTensors& state, size_t rows) const;

  const int encoder_model_dim_;
  const int decoder_model_dim_;
  const bool batch_major_;
  std::unique_ptr<tflite::FlatBufferModel> init_model_;
  std::unique_ptr<tflite::Interpreter> init_interpreter_;
};

}  // namespace translating::offline::translator::hybrid

#endif  // TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_HYBRID_DECODER_H_
