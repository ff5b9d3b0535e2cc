#include "translating/offline/translator/hybrid/encoder.h"

#include <algorithm>
#include <string>
#include <utility>

#include "tensorflow/lite/external_cpu_backend_context.h"
#include "tensorflow/lite/interpreter.h"
#include "tensorflow/lite/model_builder.h"
#include "translating/offline/translator/hybrid/delegates.h"
#include "translating/offline/translator/hybrid/graph_helpers.h"
#include "util/status/ret_check.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"

namespace translating {
namespace offline {
namespace translator {
namespace hybrid {
namespace {

constexpr char kEncMethodName[] = "encoder_0";
constexpr char kInputIds[] = "feeds:src_ids:00";
constexpr char kInputPaddings[] = "feeds:src_paddings:00";
constexpr char kOutputEncodings[] = "fetches:src_encs:00";
constexpr char kOutputPaddings[] = "fetches:src_enc_paddings:00";

absl::Status VerifyEncoderGraph(const tflite::Interpreter& interpreter, bool batch_major) {
  RETURN_IF_ERROR(HasSignatureOrError(interpreter, kEncMethodName));
  const auto& inputs = interpreter.signature_inputs(kEncMethodName);
  const auto& outputs = interpreter.signature_outputs(kEncMethodName);
  RETURN_IF_ERROR(ContainsOrError(inputs, kInputIds));
  RETURN_IF_ERROR(ContainsOrError(inputs, kInputPaddings));
  RETURN_IF_ERROR(ContainsOrError(outputs, kOutputEncodings));
  if (!batch_major) {
    RETURN_IF_ERROR(ContainsOrError(outputs, kOutputPaddings));
  }
  return absl::OkStatus();
}

}  // namespace

absl::StatusOr<std::unique_ptr<Encoder>> Encoder::Create(
    const vantor::device::mt::embedded::FileHandleMap& files, const HybridModelParams& params,
    tflite::ExternalCpuBackendContext* context) {
  const InferenceParams& inference_params = params.inference_params();
  ASSIGN_OR_RETURN(const GraphFile file,
                   FindGraphFile(files, params, kEncMethodName,
                                 "Could not find uri corresponding to file "));
  ASSIGN_OR_RETURN(
      Graph graph,
      CreateEncoderModelFromBuffer(inference_params, FileHandleBytes(*file.second), context));
  std::unique_ptr<tflite::Interpreter>& interpreter = graph.second;
  RETURN_IF_ERROR(VerifyEncoderGraph(*interpreter, inference_params.batch_major()));
  RETURN_IF_ERROR(ApplyDelegate(interpreter.get(), inference_params));
  RET_CHECK(interpreter->AllocateTensors() == kTfLiteOk)
      << "Could not create allocations for the encoder.";

  std::unique_ptr<Encoder> encoder(
      new Encoder(inference_params.batch_major(), std::move(graph.first), std::move(interpreter)));
  encoder->TakeOwnership(file.first, file.second);
  return encoder;
}

Encoder::Encoder(bool batch_major, std::unique_ptr<tflite::FlatBufferModel> model,
                 std::unique_ptr<tflite::Interpreter> interpreter)
    : batch_major_(batch_major), model_(std::move(model)), interpreter_(std::move(interpreter)) {}

Encoder::~Encoder() = default;

void Encoder::TakeOwnership(
    absl::string_view file_name,
    const std::shared_ptr<const vantor::device::mt::embedded::FileHandle>& handle) {
  files_[std::string(file_name)] = handle;
}

absl::Status Encoder::MaybeResizeAndAllocateTensors(int batch_size, int sequence_length) {
  const auto& input_map = interpreter_->signature_inputs(kEncMethodName);
  const TfLiteTensor* paddings = interpreter_->tensor(input_map.at(kInputPaddings));
  const int shape[] = {batch_size, sequence_length};
  if (paddings != nullptr && TfLiteIntArrayEqualsArray(paddings->dims, 2, shape)) {
    return absl::OkStatus();
  }
  RET_CHECK(interpreter_->ResizeInputTensor(input_map.at(kInputIds),
                                            {batch_size, sequence_length}) == kTfLiteOk);
  RET_CHECK(interpreter_->ResizeInputTensor(input_map.at(kInputPaddings),
                                            {batch_size, sequence_length}) == kTfLiteOk);
  RET_CHECK(interpreter_->AllocateTensors() == kTfLiteOk);
  return absl::OkStatus();
}

absl::StatusOr<EncoderOutput> Encoder::Run(const vantor::device::mt::embedded::Batch& batch) {
  if (batch.time_major()) {
    return util::InternalErrorBuilder() << "The batches should be batch major for hybrid models";
  }
  absl::MutexLock lock(&mutex_);
  RETURN_IF_ERROR(MaybeResizeAndAllocateTensors(batch.batch_size_ub(), batch.sequence_length_ub()));
  const auto& input_map = interpreter_->signature_inputs(kEncMethodName);
  TfLiteTensor* ids = interpreter_->tensor(input_map.at(kInputIds));
  TfLiteTensor* paddings = interpreter_->tensor(input_map.at(kInputPaddings));
  RETURN_IF_ERROR(
      CheckTensor(ids, kInputIds, kTfLiteInt32, batch.ids().size(), TensorAccess::kWrite));
  RETURN_IF_ERROR(CheckTensor(paddings, kInputPaddings, kTfLiteFloat32, batch.paddings().size(),
                              TensorAccess::kWrite));
  std::copy(batch.ids().begin(), batch.ids().end(), ids->data.i32);
  std::copy(batch.paddings().begin(), batch.paddings().end(), paddings->data.f);
  RET_CHECK(interpreter_->Invoke() == kTfLiteOk);

  EncoderOutput output;
  output.encodings = interpreter_->output_tensor_by_signature(kOutputEncodings, kEncMethodName);
  RET_CHECK(output.encodings != nullptr);
  if (!batch_major_) {
    output.paddings = interpreter_->output_tensor_by_signature(kOutputPaddings, kEncMethodName);
    RET_CHECK(output.paddings != nullptr);
  }
  return output;
}

}  // namespace hybrid
}  // namespace translator
}  // namespace offline
}  // namespace translating
