// Encoder: the "encode" graph of a transformer model. It takes a batch of
// source ids with their paddings ({batch, length}, batch-major) and gives
// the cross-attention keys and values of every decoder layer.
//
//   ASSIGN_OR_RETURN(std::unique_ptr<Encoder> encoder,
//                    Encoder::Create(files, params, &cpu_context));
//   ASSIGN_OR_RETURN(EncoderOutput encoded, encoder->Run(batch));
//   use(encoded.cross_keys[0]);   // "cross_k_0"
#ifndef TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_TRANSFORMER_ENCODER_H_
#define TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_TRANSFORMER_ENCODER_H_

#include <memory>
#include <string>
#include <vector>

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
namespace transformer {

// Tensors inside the encoder's interpreter, valid until it runs again.
struct EncoderOutput {
  // "cross_k_0", "cross_k_1", ...
  std::vector<const TfLiteTensor*> cross_keys;
  // "cross_v_0", "cross_v_1", ...
  std::vector<const TfLiteTensor*> cross_values;
};

// The outputs of "encode" named "cross_k_<i>" and "cross_v_<i>", in the
// order k, v for i = 0, 1, ...; the scan stops at the first absent name.
std::vector<std::string> GetEncoderOutputNames(tflite::Interpreter* interpreter);

class Encoder {
 public:
  // Builds the graph from the file that `model_files` names for "encode",
  // with the inference parameters' thread count and options, shares
  // `context` (may be null; it must outlive the encoder), checks the
  // signature and allocates. The encoder keeps its own reference to the
  // file.
  static absl::StatusOr<std::unique_ptr<Encoder>> Create(
      const vantor::device::mt::embedded::FileHandleMap& files, const hybrid::HybridModelParams& params,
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
  Encoder(std::unique_ptr<tflite::FlatBufferModel> model,
          std::unique_ptr<tflite::Interpreter> interpreter);

  absl::Mutex mutex_;
  vantor::device::mt::embedded::FileHandleMap files_;
  std::unique_ptr<tflite::FlatBufferModel> model_;
  std::unique_ptr<tflite::Interpreter> interpreter_;
};

}  // namespace transformer
}  // namespace translator
}  // namespace offline
}  // namespace translating

#endif  // TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_TRANSFORMER_ENCODER_H_
