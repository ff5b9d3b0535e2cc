/*
 * Invokes the "encode" signature on a batch and sorts its outputs by name prefix into
 * cross-attention keys and values. Creation passes the signature names and an input check to Load,
 * whose error ends creation before an Encoder is built. Run then holds the mutex across both the
 * invocation and the output lookup.
 */
#include "translating/offline/translator/transformer/encoder.h"

#include <utility>

#include "absl/strings/match.h"
#include "tensorflow/lite/interpreter.h"
#include "translating/offline/translator/hybrid/graph_helpers.h"
#include "util/status/ret_check.h"
#include "util/status/status_macros.h"

namespace translating::offline::translator::transformer {

namespace {

constexpr hybrid::EncoderNames kEncoderNames = {"encode", "inputs", "input_paddings",
                                                "transformer"};
constexpr char kCrossAttenKeyPrefix[] = "cross_k_";
constexpr char kCrossAttenValuePrefix[] = "cross_v_";

// The signature is checked before its inputs, so a graph without "encode" is reported as lacking
// the signature and not as lacking an input.
absl::Status VerifyEncodeGraph(const tflite::Interpreter& interpreter) {
  RETURN_IF_ERROR(hybrid::HasSignatureOrError(interpreter, kEncoderNames.method));
  const auto& inputs = interpreter.signature_inputs(kEncoderNames.method);
  RETURN_IF_ERROR(hybrid::ContainsOrError(inputs, kEncoderNames.ids));
  return hybrid::ContainsOrError(inputs, kEncoderNames.paddings);
}

}  // namespace

std::vector<std::string> GetEncoderOutputNames(tflite::Interpreter* interpreter) {
  return hybrid::PairedNames(interpreter->signature_outputs(kEncoderNames.method),
                             kCrossAttenKeyPrefix, kCrossAttenValuePrefix);
}

absl::StatusOr<std::unique_ptr<Encoder>> Encoder::Create(
    const vantor::device::mt::embedded::FileHandleMap& files,
    const hybrid::HybridModelParams& params, tflite::ExternalCpuBackendContext* context) {
  ASSIGN_OR_RETURN(Loaded loaded, Load(files, params, context, kEncoderNames, VerifyEncodeGraph));
  // The constructor is private, which std::make_unique cannot reach, hence the plain new.
  return std::unique_ptr<Encoder>(new Encoder(std::move(loaded)));
}

Encoder::Encoder(Loaded loaded) : GraphEncoder(kEncoderNames, std::move(loaded)) {}

absl::StatusOr<EncoderOutput> Encoder::Run(const vantor::device::mt::embedded::Batch& batch) {
  absl::MutexLock lock(&mutex_);
  RETURN_IF_ERROR(Invoke(batch));
  EncoderOutput output;
  for (const std::string& name : GetEncoderOutputNames(&interpreter())) {
    const TfLiteTensor* tensor =
        interpreter().output_tensor_by_signature(name.c_str(), kEncoderNames.method);
    RET_CHECK(tensor != nullptr) << name;
    // Names arrive as k_0, v_0, k_1, v_1, so two layers give keys {k_0, k_1} and values {v_0,
    // v_1}: index i is the same layer in both lists.
    if (absl::StartsWith(name, kCrossAttenKeyPrefix)) {
      output.cross_keys.push_back(tensor);
    } else if (absl::StartsWith(name, kCrossAttenValuePrefix)) {
      output.cross_values.push_back(tensor);
    }
  }
  return output;
}

}  // namespace translating::offline::translator::transformer
