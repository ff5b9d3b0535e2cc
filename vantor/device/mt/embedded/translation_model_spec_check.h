// The checks a model specification ("translation_model.pb") passes before
// any model is built from it, whichever runner it names: what the
// specification alone decides, so that a package that could never
// translate fails its load. Bounds that need the model's files (ids below
// the output layer's width) are checked where those files are loaded.
//
//   RETURN_IF_ERROR(ValidateTranslationModelSpec(spec));
#ifndef TOLVA_VANTOR_DEVICE_MT_EMBEDDED_TRANSLATION_MODEL_SPEC_CHECK_H_
#define TOLVA_VANTOR_DEVICE_MT_EMBEDDED_TRANSLATION_MODEL_SPEC_CHECK_H_

#include <cstdint>

#include "absl/status/status.h"
#include "vantor/device/mt/embedded/translation_model_spec.pb.h"

namespace vantor {
namespace device {
namespace mt {
namespace embedded {

// Decoder steps per source piece; real models take two or three.
inline constexpr int32_t kMaxTargetSeqLenRatio = 16;
// Decoder steps of a fixed target length.
inline constexpr int32_t kMaxTargetSeqLen = 4096;

// INVALID_ARGUMENT naming the first field out of its range: a target
// length ratio outside [0, kMaxTargetSeqLenRatio], a fixed target length
// outside [0, kMaxTargetSeqLen], a negative start or end id.
absl::Status ValidateTranslationModelSpec(const TranslationModelSpec& spec);

}  // namespace embedded
}  // namespace mt
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_MT_EMBEDDED_TRANSLATION_MODEL_SPEC_CHECK_H_
