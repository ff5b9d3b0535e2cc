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

#include "absl/status/statusor.h"
#include "tensorflow/lite/c/common.h"
#include "translating/offline/translator/hybrid/graph_runner.h"
#include "vantor/device/mt/embedded/batch.h"
#include "vantor/device/mt/embedded/file_handle.h"
#include "vantor/device/mt/embedded/hybrid_model_params.pb.h"

namespace translating::offline::translator::hybrid {

// Tensors inside the encoder's interpreter, valid until it runs again.
struct EncoderOutput {
  // "fetches:src_encs:00".
  const TfLiteTensor* encodings = nullptr;
  // "fetches:src_enc_paddings:00"; null for `batch_major` models.
  const TfLiteTensor* paddings = nullptr;
};

class Encoder : public GraphEncoder {
 public:
  // Builds the graph from the file that `model_files` names for
  // "encoder_0", with the inference parameters' thread count and options,
  // shares `context` (may be null; it must outlive the encoder), checks the
  // signature and allocates. The encoder keeps its own reference to the
  // file.
  static absl::StatusOr<std::unique_ptr<Encoder>> Create(
      const vantor::device::mt::embedded::FileHandleMap& files, const HybridModelParams& params,
      tflite::ExternalCpuBackendContext* context);

  // Encodes a batch-major batch; INTERNAL for a time-major one.
  absl::StatusOr<EncoderOutput> Run(const vantor::device::mt::embedded::Batch& batch);

 private:
  Encoder(bool batch_major, Loaded loaded);

  const bool batch_major_;
};

}  // namespace translating::offline::translator::hybrid

#endif  // TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_HYBRID_ENCODER_H_
