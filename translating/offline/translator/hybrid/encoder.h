// Encoder: the "encoder_0" graph of a hybrid model. It takes a batch of
// source ids with their paddings ({batch, length}, batch-major) and gives
// the encodings and, unless the model is `batch_major`, the paddings in the
// model's time-major layout.
//
//   ASSIGN_OR_RETURN(std::unique_ptr<Encoder> encoder,
//                    Encoder::Create(files, params, &cpu_context));
//   ASSIGN_OR_RETURN(EncoderOutput encoded, encoder->Run(batch));
#ifndef TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_HYBRID_ENCODER_H_
#define TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_HYBRID_ENCODER_H_

#include <memory>

#include "absl/base/thread_annotations.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "tensorflow/lite/c/common.h"
#include "translating/offline/translator/hybrid/hybrid_model_params.pb.h"
#include "vantor/device/mt/embedded/batch.h"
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

// Tensors inside the encoder's interpreter, valid until it runs again.
struct EncoderOutput {
  // "fetches:src_encs:00".
  const TfLiteTensor* encodings = nullptr;
  // "fetches:src_enc_paddings:00"; null for `batch_major` models.
  const TfLiteTensor* paddings = nullptr;
};

class Encoder {
 public:
  // Builds the graph from the file that `model_files` names for
  // "encoder_0", with the inference parameters' thread count and options,
  // shares `context` (may be null; it must outlive the encoder), checks the
  // signature and allocates. The encoder keeps its own reference to the
  // file.
  static absl::StatusOr<std::unique_ptr<Encoder>> Create(
      const vantor::device::mt::embedded::FileHandleMap& files, const HybridModelParams& params,
      tflite::ExternalCpuBackendContext* context);

  ~Encoder();
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  // Encodes a batch-major batch; INTERNAL for a time-major one.
  absl::StatusOr<EncoderOutput> Run(const vantor::device::mt::embedded::Batch& batch);
  // Reshapes the inputs to {batch_size, sequence_length} and allocates,
  // unless they already have that shape.
  absl::Status MaybeResizeAndAllocateTensors(int batch_size, int sequence_length);
  // Keeps `handle` alive as long as the encoder, under `file_name`.
  void TakeOwnership(absl::string_view file_name,
                     const std::shared_ptr<const vantor::device::mt::embedded::FileHandle>& handle);

 private:
  Encoder(bool batch_major, std::unique_ptr<tflite::FlatBufferModel> model,
          std::unique_ptr<tflite::Interpreter> interpreter);

  const bool batch_major_;
  absl::Mutex mutex_;
  vantor::device::mt::embedded::FileHandleMap files_;
  std::unique_ptr<tflite::FlatBufferModel> model_;
  std::unique_ptr<tflite::Interpreter> interpreter_;
};

}  // namespace hybrid
}  // namespace translator
}  // namespace offline
}  // namespace translating

#endif  // TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_HYBRID_ENCODER_H_
