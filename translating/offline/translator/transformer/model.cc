#include "translating/offline/translator/transformer/model.h"

#include <utility>

#include "tensorflow/lite/external_cpu_backend_context.h"
#include "translating/offline/translator/hybrid/graph_helpers.h"
#include "translating/offline/translator/hybrid/model_files.h"
#include "util/status/ret_check.h"
#include "util/status/status_macros.h"

namespace translating {
namespace offline {
namespace translator {
namespace transformer {

absl::StatusOr<std::unique_ptr<base::MTModel>> Model::Create(
    const vantor::device::mt::embedded::FileHandleMap& files,
    const hybrid::HybridModelParams& params) {
  auto context = std::make_unique<tflite::ExternalCpuBackendContext>();
  ASSIGN_OR_RETURN(std::unique_ptr<Encoder> encoder, Encoder::Create(files, params, context.get()));
  ASSIGN_OR_RETURN(std::unique_ptr<Decoder> decoder, Decoder::Create(files, params, context.get()));
  const hybrid::InferenceParams& inference = params.inference_params();
  return std::unique_ptr<base::MTModel>(new Model(
      hybrid::SortedSizes(inference.batch_sizes()), hybrid::SortedSizes(inference.sequence_lengths()),
      std::move(context), std::move(encoder), std::move(decoder)));
}

absl::StatusOr<std::unique_ptr<base::MTModel>> Model::Create(
    absl::string_view directory, const hybrid::HybridModelParams& params) {
  ASSIGN_OR_RETURN(vantor::device::mt::embedded::FileHandleMap files,
                   hybrid::OpenModelFiles(directory, params));
  return Create(files, params);
}

Model::Model(std::vector<int32_t> batch_sizes, std::vector<int32_t> sequence_lengths,
             std::unique_ptr<tflite::ExternalCpuBackendContext> context,
             std::unique_ptr<Encoder> encoder, std::unique_ptr<Decoder> decoder)
    : batch_sizes_(std::move(batch_sizes)),
      sequence_lengths_(std::move(sequence_lengths)),
      context_(std::move(context)),
      encoder_(std::move(encoder)),
      decoder_(std::move(decoder)) {}

Model::~Model() = default;

bool Model::IsSupportedBatchAndSeqLen(int batch_size, int sequence_length) const {
  return hybrid::IsSupportedSize(batch_sizes_, batch_size) &&
         hybrid::IsSupportedSize(sequence_lengths_, sequence_length);
}

absl::Status Model::Run(
    const vantor::device::mt::embedded::Batch& batch,
    std::vector<std::vector<vantor::device::mt::embedded::DecodedSequence>>* results) {
  absl::MutexLock lock(&mutex_);
  const int batch_size = batch.batch_size_ub();
  const int sequence_length = batch.sequence_length_ub();
  RET_CHECK(IsSupportedBatchAndSeqLen(batch_size, sequence_length))
      << "Batch size of " << batch_size << " and sequence length of " << sequence_length
      << "is not supported by this model.";
  ASSIGN_OR_RETURN(EncoderOutput encoded, encoder_->Run(batch));
  // The transformer encoder gives no paddings: the batch's own are used.
  return decoder_->Run(batch, encoded.cross_keys, encoded.cross_values, batch.paddings(),
                       results);
}

}  // namespace transformer
}  // namespace translator
}  // namespace offline
}  // namespace translating
