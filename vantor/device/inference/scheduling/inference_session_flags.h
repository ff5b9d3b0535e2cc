// The process-wide flags of the inference runtime: which device types,
// architectures and inference types may serve a pipeline and in which
// order, how much a step is traced, and how the command buffer optimises
// and validates. Nothing parses a command line here, so every flag keeps
// its default unless the host process sets it.
//
//   ASSIGN_OR_RETURN(std::vector<Target> targets, flags::FindTargetsMatchingFlags(*pipeline));
//   flags::FilterExecutablesToTargets(&executables, targets);
//   flags::RankExecutablesByFlags(&executables);
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_SCHEDULING_INFERENCE_SESSION_FLAGS_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_SCHEDULING_INFERENCE_SESSION_FLAGS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/flags/declare.h"
#include "absl/status/statusor.h"
#include "absl/types/span.h"
#include "vantor/device/inference/driver/device_executable_set.h"
#include "vantor/device/inference/driver/device_placement.h"
#include "vantor/device/inference/types/pipeline_def_generated.h"
#include "vantor/device/inference/types/target.h"

ABSL_DECLARE_FLAG(std::string, inference_device);
ABSL_DECLARE_FLAG(std::string, inference_engine);
ABSL_DECLARE_FLAG(std::string, inference_arch);
ABSL_DECLARE_FLAG(std::string, inference_type);
ABSL_DECLARE_FLAG(int32_t, trace_inference);
ABSL_DECLARE_FLAG(int32_t, command_buffer_opt);
ABSL_DECLARE_FLAG(bool, command_buffer_validation);
ABSL_DECLARE_FLAG(int32_t, command_buffer_tracing);

namespace vantor {
namespace device {
namespace inference {
namespace flags {

// The targets of the pipeline's executables that a registered driver can
// serve and the target flags accept, in executable order.
absl::StatusOr<std::vector<Target>> FindTargetsMatchingFlags(const PipelineDef& pipeline);

// Keeps, in order, the executables whose target is one of `targets`.
void FilterExecutablesToTargets(std::vector<const ExecutableDef*>* executables,
                                absl::Span<const Target> targets);

// Sorts by the preference order of inference_arch, then inference_type. An
// inference_type piece that does not parse takes no position. Every
// executable must have passed the two filters above.
void RankExecutablesByFlags(std::vector<const ExecutableDef*>* executables);

// The placements the set can serve; an unnamed one becomes a placement on
// the device of the driver that serves it.
std::vector<DevicePlacement> FilterPlacementsToExecutables(
    absl::Span<const DevicePlacement> placements, const DeviceExecutableSet& set);

}  // namespace flags
}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_SCHEDULING_INFERENCE_SESSION_FLAGS_H_
