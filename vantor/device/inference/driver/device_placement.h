// DevicePlacement: which driver, and which of its queues, should run work.
//
//   DevicePlacement::FromString("tflite");     // {"tflite", -1}: any queue
//   DevicePlacement::FromString("tflite:t");   // {"tflite", -2}: the transfer queue
//   DevicePlacement::FromString("tflite:3");   // {"tflite", 3}
//   DevicePlacement{};                         // the default driver, any queue
//   absl::StrJoin(placements, ", ", DevicePlacementFormatter());
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_DRIVER_DEVICE_PLACEMENT_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_DRIVER_DEVICE_PLACEMENT_H_

#include <cstdint>
#include <string>
#include <utility>

#include "absl/strings/string_view.h"

namespace vantor {
namespace device {
namespace inference {

struct DevicePlacement {
  static constexpr int32_t kAnyQueue = -1;
  static constexpr int32_t kTransferQueue = -2;

  DevicePlacement() = default;
  DevicePlacement(std::string device_type, int32_t queue)
      : device_type(std::move(device_type)), queue(queue) {}

  // Never fails: the text before the first ':' is the device type; after
  // it, nothing or "" is any queue, "t" the transfer queue, anything else a
  // decimal queue number (what the conversion stored, even when it refused
  // the text).
  static DevicePlacement FromString(absl::string_view text);

  // "" for the default placement, else "type", "type:t" or "type:N".
  std::string ToString() const;
  std::string DebugString() const { return ToString(); }
  std::string DebugStringShort() const { return ToString(); }

  // Empty: the default driver.
  std::string device_type;
  int32_t queue = kAnyQueue;
};

// Appends DevicePlacement::ToString().
struct DevicePlacementFormatter {
  void operator()(std::string* out, const DevicePlacement& placement) const;
};

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_DRIVER_DEVICE_PLACEMENT_H_
