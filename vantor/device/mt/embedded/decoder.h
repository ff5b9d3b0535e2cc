// Decoder: the second half of the embedded translation model. From the
// encoder's encodings it sets up its recurrent state ("decoder_init_0"),
// then step by step embeds the current target ids
// ("decoder_step_embed_ids_0"), runs one step ("decoder_step_0") and lets
// the beam search pick the next ids; the state follows the chosen
// hypotheses by a gather inside the command stream.
//
//   ASSIGN_OR_RETURN(std::unique_ptr<Decoder> decoder,
//                    Decoder::Create(scheduler, spec, files));
//   RETURN_IF_ERROR(decoder->Run(batch, *encoded.encodings, &results));
//
// Create refuses a model whose beam search batch_size differs from
// max_batch_size and pipelines whose edges do not fit the search:
// "step_ids" int32 [H, 1], "log_probs" a positive multiple of H values,
// "atten_probs" H x max_sequence_length (H: hypotheses of the search).
// Run holds the decoder's mutex throughout.
#ifndef TOLVA_VANTOR_DEVICE_MT_EMBEDDED_DECODER_H_
#define TOLVA_VANTOR_DEVICE_MT_EMBEDDED_DECODER_H_

#include <memory>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "absl/types/span.h"
#include "vantor/device/inference/session/inference_session_encoder.h"
#include "vantor/device/inference/scheduling/scheduler.h"
#include "vantor/device/inference/buffers/tensor.h"
#include "vantor/device/inference/types/tensor_attr.h"
#include "vantor/device/mt/embedded/batch.h"
#include "vantor/device/mt/embedded/decoded_sequence.h"
#include "vantor/device/mt/embedded/file_handle.h"
#include "vantor/device/mt/embedded/pipeline_part.h"
#include "vantor/device/mt/embedded/translation_model_spec.pb.h"

namespace vantor {
namespace device {
namespace mt {
namespace embedded {

class Decoder : public PipelinePart {
 public:
  static absl::StatusOr<std::unique_ptr<Decoder>> Create(
      std::shared_ptr<inference::Scheduler> scheduler, TranslationModelSpec spec,
      absl::string_view base_dir);
  static absl::StatusOr<std::unique_ptr<Decoder>> Create(
      std::shared_ptr<inference::Scheduler> scheduler, TranslationModelSpec spec,
      const FileHandleMap& files);
  ~Decoder();

  // Appends one list per added sequence, best first; a batch without
  // sequences leaves `results` alone, a failed run leaves it empty.
  absl::Status Run(const Batch& batch, const inference::Tensor& encodings,
                   std::vector<std::vector<DecodedSequence>>* results);

  // The attributes of "src_enc", the encodings the decoder takes.
  absl::StatusOr<inference::TensorAttr> DescribeProjectedEncodingsTensor();

  // The target pieces the output layer scores (each hypothesis's row of
  // log_probs), known once loaded.
  int64_t output_vocabulary_size() const { return output_vocabulary_size_; }
  // Encodings with those attributes holding `values`.
  absl::StatusOr<std::unique_ptr<inference::Tensor>> CreateProjectedEncodingsTensor(
      absl::Span<const float> values);

 private:
  using PipelinePart::PipelinePart;
  absl::Status Load();
  absl::Status CheckPipelines() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  // batch_size x num_hyps_per_beam.
  int num_hyps() const;
  // One step after its ids are in the feed: the embedding, then the step
  // whose state follows the parents the function gathers.
  absl::Status EncodeStep(inference::CommandEncoder* encoder,
                          const inference::InferenceSessionEncoder::StateEdgeCopyFunction&
                              follow_parents) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);

  absl::Mutex mutex_;
  std::unique_ptr<inference::InferenceSessionEncoder> init_ ABSL_GUARDED_BY(mutex_);
  std::unique_ptr<inference::InferenceSessionEncoder> step_embedding_ ABSL_GUARDED_BY(mutex_);
  std::unique_ptr<inference::InferenceSessionEncoder> step_ ABSL_GUARDED_BY(mutex_);
  // The steps' commands, kept from step to step and from run to run: they
  // read only the sessions' feeds and fetches and gather the state rows of
  // the parents they were recorded with. The first step, after the initial
  // state, always starts from the same parents; the later ones are recorded
  // again when the search picks other parents than `next_step_parents_`.
  std::unique_ptr<inference::PreparedCommands> first_step_ ABSL_GUARDED_BY(mutex_);
  std::unique_ptr<inference::PreparedCommands> next_step_ ABSL_GUARDED_BY(mutex_);
  std::vector<int> next_step_parents_ ABSL_GUARDED_BY(mutex_);
  int64_t output_vocabulary_size_ = 0;  // set once by Load
};

}  // namespace embedded
}  // namespace mt
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_MT_EMBEDDED_DECODER_H_
