// InferenceSessionEncoder: an inference pipeline loaded onto the devices,
// with its feeds and fetches (InferenceSessionState), that records the work
// of a run or of one step as commands on a CommandEncoder: writes into
// feeds, the dispatch of the pipeline, stores into fetches, recurrent state
// carried from fetches back into feeds, and reads of fetches. Nothing runs
// while recording; a Scheduler executes the encoder.
//
//   ASSIGN_OR_RETURN(auto session,
//                    InferenceSessionEncoder::CreateDefaultSession(manager, std::move(file)));
//   auto encoder = std::make_unique<CommandEncoder>();
//   RETURN_IF_ERROR(session->EncodeBegin(encoder.get()));           // zeroes the state
//   RETURN_IF_ERROR(session->EncodeWriteFeedTensor(encoder.get(), "x", *input));
//   RETURN_IF_ERROR(session->EncodeStep(encoder.get()));
//   RETURN_IF_ERROR(session->EncodeReadFetchTensor(encoder.get(), "y", output.get()));
//   RETURN_IF_ERROR(scheduler->Execute(std::move(encoder)));
//
// Recording stops at the first failure; what was recorded before stays in
// the encoder, which the caller then discards. No lock.
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_SESSION_INFERENCE_SESSION_ENCODER_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_SESSION_INFERENCE_SESSION_ENCODER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "absl/types/span.h"
#include "vantor/device/inference/buffers/buffer.h"
#include "vantor/device/inference/ir/command_encoder.h"
#include "vantor/device/inference/driver/device_executable_set.h"
#include "vantor/device/inference/driver/device_manager.h"
#include "vantor/device/inference/driver/device_placement.h"
#include "vantor/device/inference/types/flatbuffer_util.h"
#include "vantor/device/inference/session/inference_session_state.h"
#include "vantor/device/inference/types/pipeline_def_generated.h"
#include "vantor/device/inference/types/shape.h"
#include "vantor/device/inference/types/target.h"
#include "vantor/device/inference/buffers/tensor.h"

namespace vantor {
namespace device {
namespace inference {

class InferenceSessionEncoder : public InferenceSessionState {
 public:
  // Records the commands that carry one state value from a fetch into a
  // feed.
  using StateEdgeCopyFunction =
      std::function<absl::Status(CommandEncoder* encoder, const ExecutableStateEdge& edge,
                                 const Tensor& source, Tensor* destination)>;
  // Copies the whole source into the destination, then discards the source.
  static absl::Status DefaultStateEdgeCopy(CommandEncoder* encoder,
                                           const ExecutableStateEdge& edge,
                                           const Tensor& source, Tensor* destination);

  // One default placement: any device, any queue.
  static absl::StatusOr<std::unique_ptr<InferenceSessionEncoder>> CreateDefaultSession(
      std::shared_ptr<DeviceManager> device_manager, FlatBufferFile<PipelineDef>::Ptr file);
  // On the pipeline's targets that the registered drivers and the
  // --inference_* flags accept; NotFound when there is none.
  static absl::StatusOr<std::unique_ptr<InferenceSessionEncoder>> CreateSession(
      std::shared_ptr<DeviceManager> device_manager, FlatBufferFile<PipelineDef>::Ptr file,
      absl::Span<const DevicePlacement> placements);
  static absl::StatusOr<std::unique_ptr<InferenceSessionEncoder>> CreateSessionWithTargets(
      std::shared_ptr<DeviceManager> device_manager, FlatBufferFile<PipelineDef>::Ptr file,
      std::vector<Target> targets, absl::Span<const DevicePlacement> placements);
  static absl::StatusOr<std::unique_ptr<InferenceSessionEncoder>> CreateSessionWithExecutable(
      std::shared_ptr<DeviceManager> device_manager, FlatBufferFile<ExecutableDef>::Ptr file,
      absl::Span<const DevicePlacement> placements);

  // Usable only after Initialize.
  InferenceSessionEncoder(std::shared_ptr<DeviceManager> device_manager, std::string name,
                          absl::Span<const DevicePlacement> placements);
  ~InferenceSessionEncoder() override;

  // A run: EncodeBegin (or a variant), EncodeStep per step, EncodeEnd.
  absl::Status EncodeBegin(CommandEncoder* encoder);
  // Carries the state edges, dispatches the feeds on the first placement and
  // stores the results into the fetches. A session left without placements
  // fails FailedPrecondition, recording nothing.
  absl::Status EncodeStep(CommandEncoder* encoder);
  absl::Status EncodeStep(CommandEncoder* encoder, const StateEdgeCopyFunction& copy_function);
  absl::Status EncodeEnd(CommandEncoder* encoder);
  absl::Status EncodeRun(CommandEncoder* encoder);

  // Starts a run whose state comes from other sessions' fetches of the same
  // names, or from a packed-state buffer (null: none).
  absl::Status EncodeBeginWithStateCopy(CommandEncoder* encoder,
                                        const InferenceSessionState& other);
  absl::Status EncodeBeginWithStateCopies(CommandEncoder* encoder,
                                          absl::Span<const InferenceSessionState* const> others);
  absl::Status EncodeBeginWithPackedState(CommandEncoder* encoder,
                                          const std::shared_ptr<Buffer>& packed);

  // Copies every fetch of `other` named like one of this session's inputs
  // into that feed, and into this session's fetch of the name when it has
  // one.
  absl::Status EncodeCopyStates(CommandEncoder* encoder, const InferenceSessionState& other);
  absl::Status CopyStateEdges(CommandEncoder* encoder,
                              const StateEdgeCopyFunction& copy_function);
  // From `source`'s fetch of the edge's output to this session's feed of
  // its input.
  absl::Status CopyStateEdge(CommandEncoder* encoder, const InferenceSessionState& source,
                             const ExecutableStateEdge& edge,
                             const StateEdgeCopyFunction& copy_function);
  absl::Status ZeroStateEdges(CommandEncoder* encoder);

  // Copies, or casts when the types or quantizations differ; the shapes
  // must match.
  absl::Status EncodeWriteFeedTensor(CommandEncoder* encoder, absl::string_view name,
                                     const Tensor& source);
  // The int32 `values` as a constant of `shape` with the feed's type and
  // quantization, stored into the feed; the shape must be the feed's.
  absl::Status EncodeWriteFeedTensor(CommandEncoder* encoder, absl::string_view name,
                                     const Shape& shape, absl::Span<const int> values);
  absl::Status EncodeReadFetchTensor(CommandEncoder* encoder, absl::string_view name,
                                     Tensor* destination);

  // The state edges' values back to back, in state-edge order, no padding.
  uint64_t CalculatePackedStateSize() const;
  absl::StatusOr<std::shared_ptr<Buffer>> EncodePackState(CommandEncoder* encoder);
  absl::Status EncodePackState(CommandEncoder* encoder, const std::shared_ptr<Buffer>& packed);
  // Into each state edge's feed and its fetch, which the next step carries
  // into the feed.
  absl::Status EncodeUnpackState(CommandEncoder* encoder, const std::shared_ptr<Buffer>& packed);
};

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_SESSION_INFERENCE_SESSION_ENCODER_H_
