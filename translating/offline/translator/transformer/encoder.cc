#include "translating/offline/translator/transformer/encoder.h"

#include <algorithm>
#include <string>
#include <utility>

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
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
namespace transformer {

using hybrid::CheckTensor;
using hybrid::TensorAccess;

namespace {

constexpr char kEncMethodName[] = "encode";
constexpr char kInputIds[] = "inputs";
constexpr char kInputPaddings[] = "input_paddings";
constexpr char kCrossAttenKeyPrefix[] = "cross_k_";
constexpr char kCrossAttenValuePrefix[] = "cross_v_";

absl::Status VerifyEncodeGraph(const tflite::Interpreter& interpreter) {
  RETURN_IF_ERROR(hybrid::HasSignatureOrError(interpreter, kEncMethodName));
  const auto& inputs = interpreter.signature_inputs(kEncMethodName);
  RETURN_IF_ERROR(hybrid::ContainsOrError(inputs, kInputIds));
  return hybrid::ContainsOrError(inputs, kInputPaddings);
}

}  // namespace

std::vector<std::string> GetEncoderOutputNames(tflite::Interpreter* interpreter) {
  std::vector<std::string> names;
  const auto& outputs = interpreter->signature_outputs(kEncMethodName);
  for (int i = 0;; ++i) {
    std::string key = absl::StrCat(kCrossAttenKeyPrefix, i);
    if (outputs.count(key) == 0) break;
    names.push_back(std::move(key));
    std::string value = absl::StrCat(kCrossAttenValuePrefix, i);
    if (outputs.count(value) == 0) break;
    names.push_back(std::move(value));
  }
  return names;
}

absl::StatusOr<std::unique_ptr<Encoder>> Encoder::Create(
    const vantor::device::mt::embedded::FileHandleMap& files,
    const hybrid::HybridModelParams& params, tflite::ExternalCpuBackendContext* context) {
  const hybrid::InferenceParams& inference_params = params.inference_params();
  ASSIGN_OR_RETURN(const hybrid::GraphFile file,
                   hybrid::FindGraphFile(files, params, kEncMethodName,
                                         "Could not find uri corresponding to file "));
  ASSIGN_OR_RETURN(hybrid::Graph graph,
                   hybrid::CreateEncoderModelFromBuffer(
                       inference_params, hybrid::FileHandleBytes(*file.second), context));
  std::unique_ptr<tflite::Interpreter>& interpreter = graph.second;
  RETURN_IF_ERROR(VerifyEncodeGraph(*interpreter));
  RETURN_IF_ERROR(hybrid::ApplyDelegate(interpreter.get(), inference_params));
  RET_CHECK(interpreter->AllocateTensors() == kTfLiteOk)
      << "Could not create allocations for the encoder.";

  std::unique_ptr<Encoder> encoder(new Encoder(std::move(graph.first), std::move(interpreter)));
  encoder->TakeOwnership(file.first, file.second);
  return encoder;
}

Encoder::Encoder(std::unique_ptr<tflite::FlatBufferModel> model,
                 std::unique_ptr<tflite::Interpreter> interpreter)
    : model_(std::move(model)), interpreter_(std::move(interpreter)) {}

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
    return util::InternalErrorBuilder()
           << "The batches should be batch major for transformer models";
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
  for (const std::string& name : GetEncoderOutputNames(interpreter_.get())) {
    const TfLiteTensor* tensor =
        interpreter_->output_tensor_by_signature(name.c_str(), kEncMethodName);
    RET_CHECK(tensor != nullptr) << name;
    if (absl::StartsWith(name, kCrossAttenKeyPrefix)) {
      output.cross_keys.push_back(tensor);
    } else if (absl::StartsWith(name, kCrossAttenValuePrefix)) {
      output.cross_values.push_back(tensor);
    }
  }
  return output;
}

}  // namespace transformer
}  // namespace translator
}  // namespace offline
}  // namespace translating
