/*
 * Runs the encoder graph of a hybrid model and hands out pointers to its output tensors. Create
 * gives Load a signature check, so a graph lacking a needed input or output is refused before an
 * Encoder exists. The batch_major flag decides both in that check and in Run whether output
 * paddings are needed, and the two places must agree. Run holds the mutex while it invokes the
 * graph and looks up the outputs, but callers read the tensors after it is released, so they must
 * finish before the next Run.
 */
#include "translating/offline/translator/hybrid/encoder.h"

#include <utility>

#include "tensorflow/lite/interpreter.h"
#include "translating/offline/translator/hybrid/graph_helpers.h"
#include "util/status/ret_check.h"
#include "util/status/status_macros.h"

namespace translating::offline::translator::hybrid {
namespace {

constexpr EncoderNames kEncoderNames = {"encoder_0", "feeds:src_ids:00", "feeds:src_paddings:00",
                                        "hybrid"};
constexpr char kOutputEncodings[] = "fetches:src_encs:00";
constexpr char kOutputPaddings[] = "fetches:src_enc_paddings:00";

absl::Status VerifyEncoderGraph(const tflite::Interpreter& interpreter, bool batch_major) {
  // Comes first so that a graph without the signature fails with an error naming it, not with one
  // about a missing input.
  RETURN_IF_ERROR(HasSignatureOrError(interpreter, kEncoderNames.method));
  const auto& inputs = interpreter.signature_inputs(kEncoderNames.method);
  const auto& outputs = interpreter.signature_outputs(kEncoderNames.method);
  RETURN_IF_ERROR(ContainsOrError(inputs, kEncoderNames.ids));
  RETURN_IF_ERROR(ContainsOrError(inputs, kEncoderNames.paddings));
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
  const bool batch_major = params.inference_params().batch_major();
  // The check captures batch_major by reference, so it may be called only while Create is still
  // running.
  ASSIGN_OR_RETURN(Loaded loaded, Load(files, params, context, kEncoderNames,
                                       [&](const tflite::Interpreter& interpreter) {
                                         return VerifyEncoderGraph(interpreter, batch_major);
                                       }));
  return std::unique_ptr<Encoder>(new Encoder(batch_major, std::move(loaded)));
}

Encoder::Encoder(bool batch_major, Loaded loaded)
    : GraphEncoder(kEncoderNames, std::move(loaded)), batch_major_(batch_major) {}

absl::StatusOr<EncoderOutput> Encoder::Run(const vantor::device::mt::embedded::Batch& batch) {
  absl::MutexLock lock(&mutex_);
  RETURN_IF_ERROR(Invoke(batch));
  EncoderOutput output;
  output.encodings =
      interpreter().output_tensor_by_signature(kOutputEncodings, kEncoderNames.method);
  RET_CHECK(output.encodings != nullptr);
  if (!batch_major_) {
    output.paddings =
        interpreter().output_tensor_by_signature(kOutputPaddings, kEncoderNames.method);
    RET_CHECK(output.paddings != nullptr);
  }
  return output;
}

}  // namespace translating::offline::translator::hybrid
