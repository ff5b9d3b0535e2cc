// Target: what a pipeline executable is built for, a device type (the
// driver's name), a device architecture and an inference type.
//
//   auto target = Target::FromString("tflite:cpu:float");
//   target->ToString();   // "tflite:cpu:float"
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_TYPES_TARGET_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_TYPES_TARGET_H_

#include <string>
#include <utility>

#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "vantor/device/inference/types/data_type.h"
#include "vantor/device/inference/types/pipeline_def_generated.h"

namespace vantor {
namespace device {
namespace inference {

struct Target {
  Target() = default;
  Target(std::string device_type, std::string device_arch, InferenceType inference_type)
      : device_type(std::move(device_type)),
        device_arch(std::move(device_arch)),
        inference_type(inference_type) {}

  static absl::StatusOr<Target> FromParts(std::string device_type, std::string device_arch,
                                          InferenceType type);
  // "device_type:device_arch:inference_type"; empty parts are accepted.
  static absl::StatusOr<Target> FromString(absl::string_view text);
  // Absent strings read empty, an absent type 0; a null table fails.
  static absl::StatusOr<Target> FromDef(const TargetDef* def);

  static bool Equal(const Target& a, const Target& b);
  // False for a null table.
  static bool Equal(const Target& a, const TargetDef* b);

  std::string ToString() const;

  std::string device_type;
  std::string device_arch;
  InferenceType inference_type = InferenceType::kFloat;
};

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_TYPES_TARGET_H_
