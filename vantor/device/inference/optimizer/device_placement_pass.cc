/*
 * Spreads queue assignments through a block, then marks the points where work changes queue.
 * DevicePlacementPass keeps the commands without a queue on a worklist and sweeps it both ways, so
 * that each placed command can decide its neighbours, until a round places nothing; the rest get
 * the default queue. CrossQueueTransferInsertionPass later walks the block once and inserts a
 * signal and wait pair at each change. The passes share no state beyond the queue set on each
 * command, so placement has to run first.
 */
#include "vantor/device/inference/optimizer/device_placement_pass.h"

#include <string>
#include <vector>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/str_cat.h"
#include "util/status/status_macros.h"
#include "vantor/device/base/intrusive_list.h"
#include "vantor/device/inference/driver/device_driver.h"
#include "vantor/device/inference/ir/data_movement_commands.h"
#include "vantor/device/inference/ir/dispatch_commands.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

using Worklist = IntrusiveList<Command, 1>;

// The buffer a load reads or a store writes; null for other kinds.
Buffer* AccessedBuffer(const Command& command) {
  // The casts are unchecked, so each case must name the class that belongs to its kind.
  switch (command.type()) {
    case Command::Type::kLoad:
      return static_cast<const LoadCommand&>(command).source_buffer().get();
    case Command::Type::kStore:
      return static_cast<const StoreCommand&>(command).target_buffer().get();
    default:
      return nullptr;
  }
}

// The queue must not be null. The message is built only when verbose level 2 is on.
void LogPlacement(const char* how, DeviceQueue* queue, const Command& command) {
  VLOG(2) << how << " driver " << queue->driver()->name() << " queue " << queue->name() << ": "
          << command.DebugStringShort();
}

}  // namespace

// Stays within the driver of the given queue, and returns null when that driver has nothing
// suitable, which callers must handle. Every kind but a dispatch counts as transfer work.
DeviceQueue* GetCompatibleDeviceQueue(const Command& command, DeviceQueue* queue) {
  if (command.type() == Command::Type::kDispatch) {
    if (AllBitsSet(queue->caps(), DeviceQueueCaps::kDispatch)) return queue;
    std::vector<DeviceQueue*> queues = queue->driver()->dispatch_queues();
    return queues.empty() ? nullptr : queues.front();
  }
  if (AllBitsSet(queue->caps(), DeviceQueueCaps::kTransfer)) return queue;
  return queue->driver()->transfer_queue();
}

// An OK status does not mean the command was placed; callers look at its queue.
absl::Status DevicePlacementPass::TryPlacement(Command* command) const {
  Buffer* accessed = AccessedBuffer(*command);
  // Only device-local memory ties a command to a driver. Loads and stores of other memory follow
  // their neighbours.
  if (accessed != nullptr && AnyBitSet(accessed->memory_type(), MemoryType::kDeviceLocal)) {
    absl::StatusOr<DeviceDriver*> driver = DriverOf(accessed->allocated_buffer()->allocator());
    // No driver owns the memory: the neighbours decide.
    if (!driver.ok() && !absl::IsNotFound(driver.status())) return driver.status();
    if (driver.ok() && (*driver)->transfer_queue() != nullptr) {
      command->set_device_queue((*driver)->transfer_queue());
      LogPlacement("Placed device-local load/store to", command->device_queue(), *command);
      return absl::OkStatus();
    }
  }
  // Run passes in only commands without a queue, so a dispatch reaching this point that way ends
  // the process. Dispatches must arrive placed.
  CHECK(command->type() != Command::Type::kDispatch || command->device_queue() != nullptr)
      << "DevicePlacementPass requires that all dispatch commands have been placed; "
         "unplaced command: "
      << command->DebugStringShort();
  // The first input whose producer has a usable queue wins. If input 0 is still unplaced and input
  // 1 was made on cpu0, the command goes to cpu0 without waiting for input 0.
  for (int32_t i = 0; i < command->inputs().size(); ++i) {
    Command* producer = command->input(i)->definition();
    if (producer == nullptr || producer->device_queue() == nullptr) continue;
    DeviceQueue* queue = GetCompatibleDeviceQueue(*command, producer->device_queue());
    if (queue == nullptr) continue;
    command->set_device_queue(queue);
    LogPlacement("Placed command alongside producer on", queue, *command);
    return absl::OkStatus();
  }
  // Reached when no producer decides, as for a constant, which has no inputs.
  for (int32_t i = 0; i < command->outputs().size(); ++i) {
    for (Value::Use* use : command->output(i)->uses()) {
      if (use->user()->device_queue() == nullptr) continue;
      DeviceQueue* queue = GetCompatibleDeviceQueue(*command, use->user()->device_queue());
      if (queue == nullptr) continue;
      command->set_device_queue(queue);
      LogPlacement("Placed command alongside consumer on", queue, *command);
      return absl::OkStatus();
    }
  }
  return absl::OkStatus();
}

// Outside Run nothing is kept, so a direct TryPlacement call gets the resolver's current answer.
// During Run failures are kept too, so an allocator without a driver is also looked up once.
absl::StatusOr<DeviceDriver*> DevicePlacementPass::DriverOf(Allocator* allocator) const {
  if (!keep_drivers_) return resolver_->ResolveForAllocator(allocator);
  for (const auto& [known, driver] : drivers_) {
    if (known == allocator) return driver;
  }
  return drivers_.emplace_back(allocator, resolver_->ResolveForAllocator(allocator)).second;
}

absl::Status DevicePlacementPass::Run(Block* block) {
  keep_drivers_ = true;
  // The status is held back rather than returned at once, so the cache is cleared on failure as
  // well.
  absl::Status status = Place(block);
  keep_drivers_ = false;
  drivers_.clear();
  return status;
}

absl::Status DevicePlacementPass::Place(Block* block) {
  // Linked through the commands themselves, in a slot of its own, so joining or leaving it does
  // not move them in the block.
  Worklist worklist;
  for (Command* command : block->commands()) {
    if (command->device_queue() == nullptr) worklist.push_back(command);
  }
  // Tries every command on the worklist from `first` on, stepping with
  // `step`; placed commands leave the list.
  auto sweep = [&](Command* first, Command* (*step)(Command*)) -> absl::StatusOr<bool> {
    bool placed = false;
    for (Command* command = first; command != nullptr;) {
      // Fetched first, because a placed command is unlinked below and could no longer lead on.
      Command* following = step(command);
      RETURN_IF_ERROR(TryPlacement(command));
      if (command->device_queue() != nullptr) {
        worklist.take(command);
        placed = true;
      }
      command = following;
    }
    return placed;
  };
  bool placed_any = true;
  // Take a load of host memory, an identity and a dispatch on cpu0. The forward sweep places the
  // identity beside its consumer, and the backward sweep then places the load beside the identity.
  // Each further round needs a placement, so the loop ends.
  while (!worklist.empty() && placed_any) {
    ASSIGN_OR_RETURN(const bool forward, sweep(worklist.front(), &Worklist::next));
    ASSIGN_OR_RETURN(const bool backward, sweep(worklist.back(), &Worklist::previous));
    placed_any = forward || backward;
  }
  // What remains has no neighbour to follow. Each command is defaulted on its own, with no further
  // sweeps.
  while (!worklist.empty()) {
    Command* command = worklist.take(worklist.front());
    command->set_placement(DevicePlacement());
    ASSIGN_OR_RETURN(DeviceQueue * resolved, resolver_->Resolve(command->placement()));
    DeviceQueue* queue = GetCompatibleDeviceQueue(*command, resolved);
    // Falls back to the default queue itself if its driver offers nothing compatible, so no
    // command is left without one.
    command->set_device_queue(queue != nullptr ? queue : resolved);
    LogPlacement("Defaulted placement of command to", command->device_queue(), *command);
  }
  return absl::OkStatus();
}

absl::Status CrossQueueTransferInsertionPass::Run(Block* block) {
  if (block->commands().empty()) return absl::OkStatus();
  DeviceQueue* current = block->commands().front()->device_queue();
  int sync_points = 0;
  for (Command* command = Block::CommandList::next(block->commands().front());
       command != nullptr; command = Block::CommandList::next(command)) {
    DeviceQueue* queue = command->device_queue();
    // Commands without side effects need no ordering and do not change the current queue: passing
    // one on G between two on cpu0 inserts nothing.
    if (queue == current || !command->HasSideEffects()) continue;
    VLOG(2) << "Inserting cross-queue sync point "
            << (current != nullptr ? current->name() : std::string("(none)")) << " => "
            << (queue != nullptr ? queue->name() : std::string("(none)"));
    // A prepared plan runs again: each evaluation signals a fresh event.
    ref_ptr<Event> event =
        make_ref<Event>(absl::StrCat("e", sync_points++), Event::Scope::kPerEvaluation);
    // Append puts the command at the end of the block; the moves below bring it into position.
    ASSIGN_OR_RETURN(SignalEventsCommand * signal, SignalEventsCommand::Append(block, {event}));
    signal->set_device_queue(current);
    ASSIGN_OR_RETURN(WaitEventsCommand * wait,
                     WaitEventsCommand::Append(block, {event}, absl::InfiniteDuration()));
    wait->set_device_queue(queue);
    // Both go directly before the command, signal first, giving signal, wait, command. The walk
    // continues after the command and so does not meet the new pair.
    RETURN_IF_ERROR(block->MoveCommandBefore(command, signal));
    RETURN_IF_ERROR(block->MoveCommandBefore(command, wait));
    current = queue;
  }
  return absl::OkStatus();
}

}  // namespace inference
}  // namespace device
}  // namespace vantor
