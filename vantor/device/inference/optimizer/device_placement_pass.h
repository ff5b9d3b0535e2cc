// The passes that put commands on device queues. DevicePlacementPass gives
// every command a queue: device-local loads and stores go to the transfer
// queue of the driver that owns their memory, the rest follow their
// producers or consumers, and what is left goes to the default queue.
// CrossQueueTransferInsertionPass then inserts an event signal and wait
// wherever side-effecting work moves from one queue to another.
//
//   RETURN_IF_ERROR(DevicePlacementPass(resolver).Run(block));
//   // ... allocation passes ...
//   RETURN_IF_ERROR(BlockPass::Apply<CrossQueueTransferInsertionPass>(block));
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_OPTIMIZER_DEVICE_PLACEMENT_PASS_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_OPTIMIZER_DEVICE_PLACEMENT_PASS_H_

#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "vantor/device/inference/driver/device_driver.h"
#include "vantor/device/inference/driver/device_placement_resolver.h"
#include "vantor/device/inference/driver/device_queue.h"
#include "vantor/device/inference/ir/block.h"
#include "vantor/device/inference/ir/command.h"
#include "vantor/device/inference/optimizer/block_pass.h"

namespace vantor {
namespace device {
namespace inference {

class DevicePlacementPass : public BlockPass {
 public:
  explicit DevicePlacementPass(DevicePlacementResolver* resolver) : resolver_(resolver) {}
  absl::Status Run(Block* block) override;
  // Applies the first placement rule that gives `command` a queue; a
  // command no rule places stays without one.
  absl::Status TryPlacement(Command* command) const;

 private:
  absl::Status Place(Block* block);
  // The driver that owns `allocator`'s memory. During Run each allocator is
  // asked of the resolver once: every load and store of a block asks, and
  // the resolver answers under its lock.
  absl::StatusOr<DeviceDriver*> DriverOf(Allocator* allocator) const;

  DevicePlacementResolver* resolver_;
  // Answers kept while Run runs; a block touches a handful of allocators.
  mutable bool keep_drivers_ = false;
  mutable std::vector<std::pair<Allocator*, absl::StatusOr<DeviceDriver*>>> drivers_;
};

class CrossQueueTransferInsertionPass : public BlockPass {
 public:
  absl::Status Run(Block* block) override;
};

// The queue a command of this kind should use next to `queue`: the queue
// itself when it can run the kind, else its driver's first dispatch queue
// (for dispatches) or transfer queue.
DeviceQueue* GetCompatibleDeviceQueue(const Command& command, DeviceQueue* queue);

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_OPTIMIZER_DEVICE_PLACEMENT_PASS_H_
