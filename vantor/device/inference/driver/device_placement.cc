/*
 * Converts a placement between its text form and a device type plus queue number. The formatter
 * goes through ToString, so joined lists show the same text as single placements.
 */
#include "vantor/device/inference/driver/device_placement.h"

#include <vector>

#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"

namespace vantor {
namespace device {
namespace inference {

DevicePlacement DevicePlacement::FromString(absl::string_view text) {
  // Splitting "" still yields one empty piece, so pieces[0] exists; "tflite:3:x" yields a third
  // piece that is not read.
  std::vector<absl::string_view> pieces = absl::StrSplit(text, absl::MaxSplits(':', 2));
  DevicePlacement placement;
  placement.device_type = std::string(pieces[0]);
  if (pieces.size() < 2 || pieces[1].empty()) return placement;
  if (pieces[1] == "t") {
    placement.queue = kTransferQueue;
    return placement;
  }
  // The stored number counts even when the conversion refuses the text.
  int32_t queue = 0;
  (void)absl::SimpleAtoi(pieces[1], &queue);
  placement.queue = queue;
  return placement;
}

std::string DevicePlacement::ToString() const {
  if (device_type.empty()) return "";
  // Tested before the number is printed: "tflite:-2" parses to the transfer queue and prints as
  // "tflite:t".
  if (queue == kTransferQueue) return absl::StrCat(device_type, ":t");
  if (queue == kAnyQueue) return device_type;
  return absl::StrCat(device_type, ":", queue);
}

void DevicePlacementFormatter::operator()(std::string* out,
                                          const DevicePlacement& placement) const {
  out->append(placement.ToString());
}

}  // namespace inference
}  // namespace device
}  // namespace vantor
