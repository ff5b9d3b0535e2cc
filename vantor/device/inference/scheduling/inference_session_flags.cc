/*
 * Defines the inference flags and applies the device, architecture and type ones to a pipeline's
 * executables. FindTargetsMatchingFlags turns the flags into a list of acceptable targets,
 * FilterExecutablesToTargets cuts an executable list down to those targets, and
 * RankExecutablesByFlags sorts what is left by the order of the flag lists. Ranking ends the
 * process on an executable the lists do not name, so filtering has to come first, under the same
 * flag values. FilterPlacementsToExecutables works apart from the flags, keeping the placements
 * that an executable set can serve.
 */
#include "vantor/device/inference/scheduling/inference_session_flags.h"

#include <algorithm>
#include <string>
#include <utility>

#include "absl/algorithm/container.h"
#include "absl/flags/flag.h"
#include "absl/log/check.h"
#include "absl/strings/str_split.h"
#include "absl/strings/string_view.h"
#include "util/status/status_builder.h"
#include "vantor/device/inference/types/data_type.h"
#include "vantor/device/inference/driver/device_driver.h"
#include "vantor/device/inference/driver/device_driver_registry.h"
#include "vantor/device/inference/driver/device_executable.h"

ABSL_FLAG(std::string, inference_device, "",
          "Comma-separated device types that may serve a pipeline; empty accepts all.");
ABSL_FLAG(std::string, inference_engine, "",
          "Used in place of --inference_device when that is empty.");
ABSL_FLAG(std::string, inference_arch, "",
          "Comma-separated device architectures that may serve a pipeline, most preferred "
          "first; empty accepts all.");
ABSL_FLAG(std::string, inference_type, "",
          "Comma-separated inference types (float, fixed, ...) that may serve a pipeline, most "
          "preferred first; empty accepts all.");
ABSL_FLAG(int32_t, trace_inference, 0,
          "Step tracing: 1 a header per step, 2 also feeds and fetches, 3 and above full "
          "values.");
// Level 0 does not switch the pipeline off: passes with a minimum level of 0, such as placement
// and allocation, still run.
ABSL_FLAG(int32_t, command_buffer_opt, 3,
          "Command buffer optimisation level: a pass runs only at or above its level.");
ABSL_FLAG(bool, command_buffer_validation, false,
          "Validate a command block before optimisation and after every pass.");
ABSL_FLAG(int32_t, command_buffer_tracing, 0, "Reserved for command buffer tracing.");

namespace vantor {
namespace device {
namespace inference {
namespace flags {
namespace {

// Empty pieces are dropped; pieces are compared byte for byte.
std::vector<std::string> SplitList(const std::string& text) {
  return absl::StrSplit(text, ',', absl::SkipEmpty());
}

// Drops pieces that do not parse, so the result can be shorter than the input, or empty for a list
// that was not.
std::vector<InferenceType> ParsedTypes(const std::vector<std::string>& pieces) {
  std::vector<InferenceType> types;
  for (const std::string& piece : pieces) {
    absl::StatusOr<InferenceType> type = ParseInferenceType(piece);
    if (type.ok()) types.push_back(*type);
  }
  return types;
}

// Position of the first match, so a value listed twice ranks by its earlier place. The value must
// be present: the CHECK ends the process otherwise.
template <typename T>
size_t IndexOf(const std::vector<T>& list, const T& value) {
  auto it = absl::c_find(list, value);
  CHECK(it != list.end()) << "it != list.end()";
  return it - list.begin();
}

}  // namespace

// Targets come back in pipeline order and are not deduplicated, so two executables with equal
// targets give two entries. An empty result is a success.
absl::StatusOr<std::vector<Target>> FindTargetsMatchingFlags(const PipelineDef& pipeline) {
  std::string device_flag = absl::GetFlag(FLAGS_inference_device);
  // The fallback looks at the raw text, not the split list. A value of "," is not empty, so
  // --inference_engine is ignored, and it splits to no pieces, which accepts every device type.
  if (device_flag.empty()) device_flag = absl::GetFlag(FLAGS_inference_engine);
  const std::vector<std::string> devices = SplitList(device_flag);
  const std::vector<std::string> archs = SplitList(absl::GetFlag(FLAGS_inference_arch));
  const std::vector<std::string> type_pieces = SplitList(absl::GetFlag(FLAGS_inference_type));
  // A piece that does not parse matches nothing.
  const std::vector<InferenceType> types = ParsedTypes(type_pieces);

  std::vector<Target> targets;
  if (pipeline.executables() == nullptr) return targets;
  for (const ExecutableDef* executable : *pipeline.executables()) {
    absl::StatusOr<Target> target = Target::FromDef(executable->target());
    // One unreadable target fails the whole call, even if the flags would have passed over that
    // executable.
    if (!target.ok()) {
      return util::StatusBuilder(target.status())
             << "Unable to read the target of executable "
             << (executable->name() == nullptr ? "" : executable->name()->str());
    }
    // Applies whatever the flags say: a target is of no use without a registered driver for its
    // device type.
    if (!DeviceDriverRegistry::Get()->HasDriver(target->device_type)) continue;
    if (!devices.empty() && !absl::c_linear_search(devices, target->device_type)) continue;
    if (!archs.empty() && !absl::c_linear_search(archs, target->device_arch)) continue;
    // Tests the pieces rather than the parsed types. If no piece parses, types is empty but the
    // flag was still set, so every target is turned down instead of accepted.
    if (!type_pieces.empty() && !absl::c_linear_search(types, target->inference_type)) continue;
    targets.push_back(*std::move(target));
  }
  return targets;
}

// Keeps the relative order of the executables that stay. With no targets, none_of holds for each
// executable and the list ends up empty. Only pointers are removed; the definitions are untouched.
void FilterExecutablesToTargets(std::vector<const ExecutableDef*>* executables,
                                absl::Span<const Target> targets) {
  executables->erase(
      std::remove_if(executables->begin(), executables->end(),
                     [&](const ExecutableDef* executable) {
                       return absl::c_none_of(targets, [&](const Target& target) {
                         return Target::Equal(target, executable->target());
                       });
                     }),
      executables->end());
}

// Architecture decides first and type breaks ties. With --inference_arch=b,a and
// --inference_type=fixed,float the order is b fixed, b float, a fixed, a float. Each executable's
// architecture and type must be in whichever lists are not empty, or IndexOf ends the process.
void RankExecutablesByFlags(std::vector<const ExecutableDef*>* executables) {
  const std::vector<std::string> archs = SplitList(absl::GetFlag(FLAGS_inference_arch));
  const std::vector<InferenceType> types =
      ParsedTypes(SplitList(absl::GetFlag(FLAGS_inference_type)));
  if (archs.empty() && types.empty()) return;
  // A missing architecture becomes an empty string, which SplitList never keeps, so such an
  // executable must be filtered out before ranking by architecture.
  auto arch_of = [](const ExecutableDef* executable) {
    const TargetDef* target = executable->target();
    return target == nullptr || target->device_arch() == nullptr
               ? std::string()
               : target->device_arch()->str();
  };
  auto type_of = [](const ExecutableDef* executable) {
    const TargetDef* target = executable->target();
    return static_cast<InferenceType>(target == nullptr ? 0 : target->inference_type());
  };
  // std::sort is not stable, so executables equal in both respects may come out in any order.
  std::sort(executables->begin(), executables->end(),
            [&](const ExecutableDef* a, const ExecutableDef* b) {
              if (!archs.empty()) {
                const size_t a_arch = IndexOf(archs, arch_of(a));
                const size_t b_arch = IndexOf(archs, arch_of(b));
                if (a_arch != b_arch) return a_arch < b_arch;
              }
              if (!types.empty()) return IndexOf(types, type_of(a)) < IndexOf(types, type_of(b));
              return false;
            });
}

// Placements keep their order, and those the set finds no executable for are dropped without an
// error.
std::vector<DevicePlacement> FilterPlacementsToExecutables(
    absl::Span<const DevicePlacement> placements, const DeviceExecutableSet& set) {
  std::vector<DevicePlacement> result;
  for (const DevicePlacement& placement : placements) {
    absl::StatusOr<DeviceExecutable*> executable = set.Find(placement);
    if (!executable.ok()) continue;
    if (!placement.device_type.empty()) {
      result.push_back(placement);
    } else {
      // A placement with no device type is replaced by one made from the name of the driver whose
      // executable was found, so each returned placement reflects a definite driver. Duplicates
      // this produces are not merged.
      result.push_back(DevicePlacement::FromString((*executable)->driver()->name()));
    }
  }
  return result;
}

}  // namespace flags
}  // namespace inference
}  // namespace device
}  // namespace vantor
