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
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_SCHEDULING_COMMAND_BUFFER_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_SCHEDULING_COMMAND_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/types/span.h"
#include "vantor/device/base/intrusive_list.h"
#include "vantor/device/inference/ir/command_encoder.h"
#include "vantor/device/inference/driver/device_placement_resolver.h"
#include "vantor/device/inference/sync/fence.h"
#include "vantor/device/inference/ir/block.h"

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

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_SCHEDULING_COMMAND_BUFFER_H_
