// CommandBuffer: turns the encoders of one submission window into device
// work. Merged encoders stay pending until Evaluate combines their blocks
// into one, runs the optimisation pipeline (the passes at or below
// --command_buffer_opt), issues the commands on their queues, hands every
// buffer they use to the fence and queues the fence behind the last
// command.
//
//   CommandBuffer buffer(resolver);
//   RETURN_IF_ERROR(buffer.Merge(std::move(encoder)));
//   RETURN_IF_ERROR(buffer.Evaluate(fence.get()));
//
// Not thread-safe: its owner merges and evaluates under its own lock.
//
// PreparedCommands: one encoder's block optimised once and evaluated again
// at every Evaluate, for work that repeats unchanged (a decoder step). The
// plan keeps the buffers and constants it was recorded with, so what
// differs between evaluations must be written into those buffers before.
// The sync points the optimiser inserts are fresh events at every
// evaluation, but a caller's own (shared) event is the one object the
// caller waits on and is signalled once: after an evaluation has signalled
// it, every later Evaluate of a plan that signals it fails before issuing
// anything.
//
//   ASSIGN_OR_RETURN(std::unique_ptr<PreparedCommands> prepared,
//                    PreparedCommands::Create(resolver, std::move(encoder)));
//   RETURN_IF_ERROR(prepared->Evaluate(fence.get()));
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_SCHEDULING_COMMAND_BUFFER_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_SCHEDULING_COMMAND_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/types/span.h"
#include "vantor/device/base/intrusive_list.h"
#include "vantor/device/base/ref_ptr.h"
#include "vantor/device/inference/ir/command_encoder.h"
#include "vantor/device/inference/driver/device_placement_resolver.h"
#include "vantor/device/inference/sync/fence.h"
#include "vantor/device/inference/ir/block.h"
#include "vantor/device/inference/sync/event.h"

namespace vantor {
namespace device {
namespace inference {

// One row of the optimisation pipeline.
struct PipelineEntry {
  int32_t minimum_level;
  const char* name;
  std::function<absl::Status(Block*)> run;
};

// Runs the entries whose minimum level is at most `level`, in order, until
// the block is empty; with `validate` the block is validated before and
// after each applied pass.
absl::Status RunPipeline(Block* block, int32_t level, bool validate,
                         absl::Span<const PipelineEntry> pipeline);

// Issues the commands of an optimised block on their queues, hands every
// buffer they use to the fence and queues the fence behind the last command
// (behind nothing when the block is empty). With `kept_allocations` the
// transient buffers reuse, zeroed, the allocations kept there
// (EvaluationContext::kept_allocations).
absl::Status IssueBlock(DevicePlacementResolver* resolver, const Block& block, Fence* fence,
                        std::vector<std::shared_ptr<Buffer>>* kept_allocations = nullptr);

class CommandBuffer {
 public:
  explicit CommandBuffer(DevicePlacementResolver* resolver) : placement_resolver_(resolver) {}
  CommandBuffer(const CommandBuffer&) = delete;
  CommandBuffer& operator=(const CommandBuffer&) = delete;
  ~CommandBuffer();

  size_t pending_count() const { return pending_encoders_.size(); }

  // Deletes every pending encoder in merge order.
  absl::Status Reset();
  absl::Status Merge(std::unique_ptr<CommandEncoder> encoder);
  // The first pending encoder's block with every later one's merged in;
  // null when nothing is pending.
  absl::StatusOr<Block*> CombinePendingBlocks() const;
  absl::Status OptimizeBlock(Block* block) const;
  // Nothing pending is a success that leaves the fence alone. On failure
  // the encoders stay pending.
  absl::Status Evaluate(Fence* fence);
  absl::Status EvaluateBlock(Block* block, Fence* fence);

 private:
  DevicePlacementResolver* placement_resolver_;
  IntrusiveList<std::unique_ptr<CommandEncoder>> pending_encoders_;
};

class PreparedCommands {
 public:
  // Optimises the encoder's block at the level the flags ask for now.
  // InvalidArgument for a null encoder.
  static absl::StatusOr<std::unique_ptr<PreparedCommands>> Create(
      DevicePlacementResolver* resolver, std::unique_ptr<CommandEncoder> encoder);
  PreparedCommands(const PreparedCommands&) = delete;
  PreparedCommands& operator=(const PreparedCommands&) = delete;

  // Not reentrant: the plan's transient buffers are bound for one
  // evaluation at a time, until its fence is resolved. FailedPrecondition,
  // with nothing issued, when the plan signals a caller's event that is
  // already signalled (or queued to be).
  absl::Status Evaluate(Fence* fence) const;

 private:
  PreparedCommands(DevicePlacementResolver* resolver, std::unique_ptr<CommandEncoder> encoder,
                   std::vector<ref_ptr<Event>> shared_signals)
      : placement_resolver_(resolver),
        encoder_(std::move(encoder)),
        shared_signals_(std::move(shared_signals)) {}

  DevicePlacementResolver* placement_resolver_;
  std::unique_ptr<CommandEncoder> encoder_;
  // The caller's own events the plan signals.
  std::vector<ref_ptr<Event>> shared_signals_;
  // The transient buffers' memory, zeroed for each evaluation rather than
  // allocated and freed again.
  mutable std::vector<std::shared_ptr<Buffer>> transient_allocations_;
};

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_SCHEDULING_COMMAND_BUFFER_H_
