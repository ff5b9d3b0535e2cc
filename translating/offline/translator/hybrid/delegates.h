// Hardware delegates a model's inference parameters may ask for. This build
// carries none: asking for one fails the creation of the graph that asked,
// so a package made for such hardware is refused instead of run elsewhere.
//
//   RETURN_IF_ERROR(ApplyDelegate(interpreter.get(), inference_params));
#ifndef TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_HYBRID_DELEGATES_H_
#define TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_HYBRID_DELEGATES_H_

#include "absl/status/status.h"
#include "vantor/device/mt/embedded/hybrid_model_params.pb.h"

namespace tflite {
class Interpreter;
}  // namespace tflite

namespace translating::offline::translator::hybrid {

// UNAVAILABLE "Binary built without Tessal delegate."
absl::Status DelegateToTessal(tflite::Interpreter* interpreter, const TessalParams& params);
// UNAVAILABLE "Binary built without CoreML delegate"
absl::Status DelegateToCoreML(tflite::Interpreter* interpreter, const CoreMLParams& params);

// Applies the delegate that the parameters' `delegate` oneof names, if any;
// its failure names the model settings' package file.
absl::Status ApplyDelegate(tflite::Interpreter* interpreter, const InferenceParams& params);

}  // namespace translating::offline::translator::hybrid

#endif  // TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_HYBRID_DELEGATES_H_
