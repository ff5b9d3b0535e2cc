// Model: the runner for translation models stored as three TensorFlow Lite
// graphs (an encoder, and the initialisation and step graphs of a recurrent
// decoder with attention), searched with a beam search.
//
//   ASSIGN_OR_RETURN(std::unique_ptr<base::MTModel> runner,
//                    Model::Create(model_dir, spec.hybrid_model_params()));
//   std::vector<std::vector<DecodedSequence>> results;
//   RETURN_IF_ERROR(runner->Run(batch, &results));
//
// The translator normalises the inference parameters (ProcessInferenceParams)
// before it creates runners. Batches must be batch-major.
#ifndef TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_HYBRID_MODEL_H_
#define TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_HYBRID_MODEL_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "translating/offline/translator/base/mt_model.h"
#include "translating/offline/translator/hybrid/decoder.h"
#include "translating/offline/translator/hybrid/encoder.h"
#include "translating/offline/translator/hybrid/hybrid_model_params.pb.h"
#include "vantor/device/mt/embedded/file_handle.h"

namespace tflite {
class ExternalCpuBackendContext;
}  // namespace tflite

namespace translating {
namespace offline {
namespace translator {
namespace hybrid {

class Model : public base::MTModel {
 public:
  // From files the caller opened, keyed by the names in `model_files`; the
  // runner keeps its own references, so the map may go afterwards.
  static absl::StatusOr<std::unique_ptr<base::MTModel>> Create(
      const vantor::device::mt::embedded::FileHandleMap& files, const HybridModelParams& params);
  // From an unpacked package directory (see OpenModelFiles).
  static absl::StatusOr<std::unique_ptr<base::MTModel>> Create(absl::string_view directory,
                                                               const HybridModelParams& params);

  ~Model() override;

  // True when each supported-size list is empty or holds the value exactly.
  bool IsSupportedBatchAndSeqLen(int batch_size, int sequence_length) const;

  // One run at a time; INTERNAL for a batch of unsupported bounds.
  absl::Status Run(
      const vantor::device::mt::embedded::Batch& batch,
      std::vector<std::vector<vantor::device::mt::embedded::DecodedSequence>>* results) override;

 private:
  Model(std::vector<int32_t> batch_sizes, std::vector<int32_t> sequence_lengths,
        std::unique_ptr<tflite::ExternalCpuBackendContext> context,
        std::unique_ptr<Encoder> encoder, std::unique_ptr<Decoder> decoder);

  // Ascending.
  const std::vector<int32_t> batch_sizes_;
  const std::vector<int32_t> sequence_lengths_;
  // Shared by the encoder's and decoder's interpreters, which go first.
  std::unique_ptr<tflite::ExternalCpuBackendContext> context_;
  std::unique_ptr<Encoder> encoder_;
  std::unique_ptr<Decoder> decoder_;
  absl::Mutex mutex_;
};

}  // namespace hybrid
}  // namespace translator
}  // namespace offline
}  // namespace translating

#endif  // TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_HYBRID_MODEL_H_
