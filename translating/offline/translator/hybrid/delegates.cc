/*
 * Turns the delegate case of the inference parameters into a status: a request for either kind of
 * hardware ends in an UNAVAILABLE error with the interpreter left untouched, and a request for
 * none is success.
 */
#include "translating/offline/translator/hybrid/delegates.h"

#include "file/package_dir.h"
#include "util/status/status_builder.h"
#include "vantor/device/mt/embedded/translation_model_spec_check.h"

namespace translating::offline::translator::hybrid {

absl::Status DelegateToTessal(tflite::Interpreter* interpreter, const TessalParams& params) {
  return util::UnavailableErrorBuilder() << "Binary built without Tessal delegate.";
}

absl::Status DelegateToCoreML(tflite::Interpreter* interpreter, const CoreMLParams& params) {
  return util::UnavailableErrorBuilder() << "Binary built without CoreML delegate";
}

// The switch has no default, so a compiler that warns about unhandled enum values can point out a
// case added to the oneof. Without a branch here, such a case would end in OkStatus and its
// request would go unnoticed.
absl::Status ApplyDelegate(tflite::Interpreter* interpreter, const InferenceParams& params) {
  // The model settings asked for the delegate, not the graph.
  switch (params.delegate_case()) {
    case InferenceParams::kCoremlParams:
      return file::AnnotatePackageFile(DelegateToCoreML(interpreter, params.coreml_params()),
                                       vantor::device::mt::embedded::kTranslationModelSpecFile);
    case InferenceParams::kTessalParams:
      return file::AnnotatePackageFile(DelegateToTessal(interpreter, params.tessal_params()),
                                       vantor::device::mt::embedded::kTranslationModelSpecFile);
    case InferenceParams::DELEGATE_NOT_SET:
      break;
  }
  return absl::OkStatus();
}

}  // namespace translating::offline::translator::hybrid
