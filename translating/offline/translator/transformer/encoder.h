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

#include "absl/status/statusor.h"
#include "tensorflow/lite/c/common.h"
#include "translating/offline/translator/hybrid/graph_runner.h"
#include "vantor/device/mt/embedded/batch.h"
#include "vantor/device/mt/embedded/file_handle.h"
#include "vantor/device/mt/embedded/hybrid_model_params.pb.h"

namespace translating::offline::translator::transformer {

// The cross-attention inputs of every decoder layer: tensors inside the
// encoder's interpreter, valid until it runs again.
struct EncoderOutput {
  // "cross_k_0", "cross_k_1", ...
  std::vector<const TfLiteTensor*> cross_keys;
  // "cross_v_0", "cross_v_1", ...
  std::vector<const TfLiteTensor*> cross_values;
};

// The outputs of "encode" named "cross_k_<i>" and "cross_v_<i>", in the
// order k, v for i = 0, 1, ...; the scan stops at the first absent name.
std::vector<std::string> GetEncoderOutputNames(tflite::Interpreter* interpreter);

class Encoder : public hybrid::GraphEncoder {
 public:
  // Builds the graph from the file that `model_files` names for "encode",
  // with the inference parameters' thread count and options, shares
  // `context` (may be null; it must outlive the encoder), checks the
  // signature and allocates. The encoder keeps its own reference to the
  // file.
  static absl::StatusOr<std::unique_ptr<Encoder>> Create(
      const vantor::device::mt::embedded::FileHandleMap& files,
      const hybrid::HybridModelParams& params, tflite::ExternalCpuBackendContext* context);

  // Encodes a batch-major batch; INTERNAL for a time-major one.
  absl::StatusOr<EncoderOutput> Run(const vantor::device::mt::embedded::Batch& batch);

 private:
  explicit Encoder(Loaded loaded);
};

}  // namespace translating::offline::translator::transformer

#endif  // TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_TRANSFORMER_ENCODER_H_
