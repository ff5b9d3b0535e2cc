// Encoder: the first half of the embedded translation model. It embeds the
// batch's source ids position by position ("encoder_embed_ids_0") and runs
// the recurrent layers, one pipeline each, named "encoder_swizzled_birnn_"
// and a suffix; layers run in the byte order of their names (so "..._10"
// runs before "..._2"). The top layer's forward outputs are the encodings
// the decoder attends to.
//
//   ASSIGN_OR_RETURN(std::unique_ptr<Encoder> encoder,
//                    Encoder::Create(scheduler, spec, files));
//   EncodedBatch encoded;
//   RETURN_IF_ERROR(encoder->Run(batch, &encoded));   // [T, B, D] encodings
//
// Create refuses a pipeline set the run could not drive: fewer layers than
// top_layer + 1, residual or padding edges without their partners, an
// "input" that is not int32 [1, max_batch_size]. Run holds the encoder's
// mutex throughout; concurrent runs take turns.
#ifndef TOLVA_VANTOR_DEVICE_MT_EMBEDDED_ENCODER_H_
#define TOLVA_VANTOR_DEVICE_MT_EMBEDDED_ENCODER_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "vantor/device/inference/session/inference_session_encoder.h"
#include "vantor/device/inference/scheduling/scheduler.h"
#include "vantor/device/inference/buffers/tensor.h"
#include "vantor/device/mt/embedded/batch.h"
#include "vantor/device/mt/embedded/file_handle.h"
#include "vantor/device/mt/embedded/pipeline_part.h"
#include "vantor/device/mt/embedded/translation_model_spec.pb.h"

namespace vantor {
namespace device {
namespace mt {
namespace embedded {

// The encodings of one batch, [sequence_length_ub, max_batch_size, D],
// position-major; positions from the longest sequence on hold zeros. The
// tensor stays the encoder's: a later run writes into it again once no
// batch holds it any more, and leaves it alone while one does.
struct EncodedBatch {
  std::shared_ptr<const inference::Tensor> encodings;
};

class Encoder : public PipelinePart {
 public:
  static absl::StatusOr<std::unique_ptr<Encoder>> Create(
      std::shared_ptr<inference::Scheduler> scheduler, TranslationModelSpec spec,
      absl::string_view base_dir);
  static absl::StatusOr<std::unique_ptr<Encoder>> Create(
      std::shared_ptr<inference::Scheduler> scheduler, TranslationModelSpec spec,
      const FileHandleMap& files);
  ~Encoder();

  // A batch without sequences leaves `out` alone.
  absl::Status Run(const Batch& batch, EncodedBatch* out);

  // D: the width of one position's encoding.
  int encodings_width() const { return width_; }
  // The source ids the embedding has rows for: a batch with an id past
  // them fails its run. None where the embedding pipeline does not say.
  std::optional<int64_t> input_rows() const { return input_rows_; }

  // The steps of Run, under the mutex: EmbedIds writes the embeddings the
  // encoder keeps for the next run, which EncodeSequences reads.
  absl::Status EmbedIds(const Batch& batch) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  absl::StatusOr<std::shared_ptr<const inference::Tensor>> EncodeSequences(const Batch& batch)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);

 private:
  using PipelinePart::PipelinePart;
  absl::Status Load();
  // The rules the layer sessions must keep for EncodeSequences.
  absl::Status CheckPipelines() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  // Grows the per-position residual and padding tensors to `n` positions.
  absl::Status KeepPositionTensors(int n) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  // Layer i's commands over `n` positions, from `input` into the layer's
  // output tensor or, for the top layer, the encodings.
  absl::StatusOr<std::unique_ptr<inference::PreparedCommands>> PrepareLayer(
      int i, int n, const inference::Tensor& input, bool* residuals_written)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);

  absl::Mutex mutex_;
  std::unique_ptr<inference::InferenceSessionEncoder> embedding_ ABSL_GUARDED_BY(mutex_);
  std::vector<std::unique_ptr<inference::InferenceSessionEncoder>> layers_
      ABSL_GUARDED_BY(mutex_);
  int width_ = 0;
  std::optional<int64_t> input_rows_;  // set once by Load
  // The embeddings and the outputs of every layer below the top, kept from
  // run to run rather than allocated and zeroed for each sentence: a run
  // reads only the rows it wrote. Nothing reads the top layer's outputs
  // but its forward half, the encodings.
  std::unique_ptr<inference::Tensor> embeddings_ ABSL_GUARDED_BY(mutex_);
  std::vector<std::unique_ptr<inference::Tensor>> outputs_ ABSL_GUARDED_BY(mutex_);
  std::shared_ptr<inference::Tensor> encodings_ ABSL_GUARDED_BY(mutex_);
  // One tensor per position, so that every position's value lives until
  // the layer's one execution; grown to the longest batch. A position's
  // padding is the same for both directions: one tensor feeds both.
  std::vector<std::unique_ptr<inference::Tensor>> residuals_fwd_ ABSL_GUARDED_BY(mutex_);
  std::vector<std::unique_ptr<inference::Tensor>> residuals_bak_ ABSL_GUARDED_BY(mutex_);
  std::vector<std::unique_ptr<inference::Tensor>> paddings_ ABSL_GUARDED_BY(mutex_);
  // The batch's ids, [sequence_length_ub, max_batch_size], and by position
  // count the prepared commands that embed them from there into
  // `embeddings_` and those of every layer: the same commands serve every
  // sentence of that length. A plan names the tensors it was recorded
  // with, so replacing one of the kept tensors drops the plans.
  std::unique_ptr<inference::Tensor> ids_ ABSL_GUARDED_BY(mutex_);
  std::vector<std::unique_ptr<inference::PreparedCommands>> embedding_plans_
      ABSL_GUARDED_BY(mutex_);
  std::vector<std::vector<std::unique_ptr<inference::PreparedCommands>>> layer_plans_
      ABSL_GUARDED_BY(mutex_);
};

}  // namespace embedded
}  // namespace mt
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_MT_EMBEDDED_ENCODER_H_
