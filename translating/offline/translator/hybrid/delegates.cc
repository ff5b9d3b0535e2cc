#include "translating/offline/translator/hybrid/delegates.h"

#include "util/status/status_builder.h"

namespace translating::offline::translator::hybrid {

absl::Status DelegateToTessal(tflite::Interpreter* interpreter, const TessalParams& params) {
  return util::UnavailableErrorBuilder() << "Binary built without Tessal delegate.";
}

absl::Status DelegateToCoreML(tflite::Interpreter* interpreter, const CoreMLParams& params) {
  return util::UnavailableErrorBuilder() << "Binary built without CoreML delegate";
}

absl::Status ApplyDelegate(tflite::Interpreter* interpreter, const InferenceParams& params) {
  switch (params.delegate_case()) {
    case InferenceParams::kCoremlParams:
      return DelegateToCoreML(interpreter, params.coreml_params());
    case InferenceParams::kTessalParams:
      return DelegateToTessal(interpreter, params.tessal_params());
    case InferenceParams::DELEGATE_NOT_SET:
      break;
  }
  return absl::OkStatus();
}

}  // namespace translating::offline::translator::hybrid
