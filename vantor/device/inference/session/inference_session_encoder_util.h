// CreatePipelineSessionEncoders: creates the inference sessions of a model,
// one per (pipeline name, slot) target, from the pipeline files its
// PipelineRefs name, read below a model directory or taken from a map of
// file bytes keyed by the refs' paths.
//
//   std::unique_ptr<InferenceSessionEncoder> embed, step;
//   PipelineSessionTargets targets = {{"encoder_embed_ids_0", &embed},
//                                     {"decoder_step_0", &step}};
//   RETURN_IF_ERROR(CreatePipelineSessionEncoders(manager, model_dir, refs, &targets));
//
// The first failing target ends the call; earlier slots keep their new
// sessions.
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_SESSION_INFERENCE_SESSION_ENCODER_UTIL_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_SESSION_INFERENCE_SESSION_ENCODER_UTIL_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "absl/types/span.h"
#include "vantor/device/inference/driver/device_manager.h"
#include "vantor/device/inference/session/inference_session_encoder.h"
#include "vantor/device/inference/types/pipeline_ref.pb.h"

namespace vantor {
namespace device {
namespace inference {

// (pipeline name, the slot that receives its session).
using PipelineSessionTargets =
    std::vector<std::pair<std::string, std::unique_ptr<InferenceSessionEncoder>*>>;

// Reads each file below `base_dir`. A ref's path is package data: an
// absolute path, a ".." component or a storage scheme is InvalidArgument.
absl::Status CreatePipelineSessionEncoders(const std::shared_ptr<DeviceManager>& device_manager,
                                           absl::string_view base_dir,
                                           absl::Span<const PipelineRef* const> refs,
                                           PipelineSessionTargets* targets);
// Wraps the bytes without copying them; they must outlive the sessions.
absl::Status CreatePipelineSessionEncoders(
    const std::shared_ptr<DeviceManager>& device_manager,
    const absl::flat_hash_map<std::string, absl::Span<const uint8_t>>& files,
    absl::Span<const PipelineRef* const> refs, PipelineSessionTargets* targets);

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_SESSION_INFERENCE_SESSION_ENCODER_UTIL_H_
