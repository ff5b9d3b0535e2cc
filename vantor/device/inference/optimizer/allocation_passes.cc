/*
 * Gives memory to the values of a block whose commands are already placed on device queues. One
 * pass replaces the buffers of constants where the device's allocator returns a different one; the
 * other walks the block once, in order, and finds a buffer for each output that lacks one. For
 * each command it tries to share an existing buffer, copies inputs the device cannot use, reserves
 * what is still missing and last gives back reservations that were read for the last time.
 * Releasing comes after reserving, so a new output is not handed memory its own command still
 * reads. The steps share the set of live reservations and the list of values living in memory the
 * pass did not reserve.
 */
#include "vantor/device/inference/optimizer/allocation_passes.h"

#include <memory>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"
#include "vantor/device/inference/driver/device_driver.h"
#include "vantor/device/inference/ir/data_movement_commands.h"
#include "vantor/device/inference/optimizer/memory_hazards.h"
#include "vantor/device/inference/optimizer/transient_buffer_allocator.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

// The three types share the kTransient bit, which ReleaseInputs looks for before it discards a
// buffer.
constexpr MemoryType kQueueLocal = MemoryType::kTransient | MemoryType::kDeviceLocal;
constexpr MemoryType kCrossQueue =
    MemoryType::kTransient | MemoryType::kDeviceLocal | MemoryType::kHostVisible;
constexpr MemoryType kHostFallback =
    MemoryType::kTransient | MemoryType::kHostLocal | MemoryType::kDeviceVisible;

// AllocatorOf follows the queue pointer without testing it, so a command has to get through here
// before a pass works on it.
absl::Status RequirePlacement(const Command& command, const char* pass) {
  if (command.device_queue() != nullptr) return absl::OkStatus();
  return util::FailedPreconditionErrorBuilder()
         << pass << " requires that all commands have been placed prior to running; "
         << "command is missing placement: " << command.DebugStringShort();
}

Allocator* AllocatorOf(const Command& command) {
  return command.device_queue()->driver()->allocator();
}

bool IsPassThrough(Command::Type type) {
  return type == Command::Type::kIdentity || type == Command::Type::kBitcast ||
         type == Command::Type::kReshape || type == Command::Type::kPrint;
}

// Whether `command` reads memory overlapping `range` other than in place:
// a pass-through or a load from exactly `range` copies nothing, and a
// scatter updates its input where it lies. Writing its result into `range`
// would overwrite what it still has to read.
bool ReadsAround(const Command& command, Buffer* range) {
  // With a range of bytes 0 to 16, an identity reading exactly 0 to 16 gives false, while one
  // reading 4 to 20 gives true. A scatter whose updates overlap the range gives true as well,
  // since only input 0 can count as in place.
  const Command::Type type = command.type();
  if (type == Command::Type::kLoad) {
    Buffer* source = static_cast<const LoadCommand&>(command).source_buffer().get();
    return Overlaps(source, range) && !Value::AreBuffersIdentical(source, range);
  }
  for (int32_t i = 0; i < command.inputs().size(); ++i) {
    Buffer* buffer = command.input(i)->buffer().get();
    if (!Overlaps(buffer, range)) continue;
    const bool in_place = i == 0 &&
                          (IsPassThrough(type) || type == Command::Type::kScatterUpdate) &&
                          Value::AreBuffersIdentical(buffer, range);
    if (!in_place) return true;
  }
  return false;
}

// The cast comes before the multiplication so that the product is formed in 64 bits. A float32
// tensor of shape {2,3} gives 6 * 4 = 24.
uint64_t ByteSize(const TensorAttr& attr) {
  return static_cast<uint64_t>(attr.shape.element_count()) * DataTypeSize(attr.data_type);
}

// One run of the transient allocation pass.
class TransientPlanner {
 public:
  TransientPlanner(Block* block, uint32_t options)
      : block_(block), aliasing_((options & TransientAllocationPass::kAliasing) != 0) {
    if ((options & TransientAllocationPass::kArena) != 0) {
      allocator_ = std::make_unique<ArenaBufferAllocator>();
    } else {
      allocator_ = std::make_unique<IndividualBufferAllocator>();
    }
  }

  absl::Status Run() {
    // CopyForeignInputs may insert a command before the current one. The walk does not come back
    // to it, so that step has to give the new command its queue and buffer and release its input
    // itself.
    for (Command* command : block_->commands()) {
      RETURN_IF_ERROR(RequirePlacement(*command, "TransientAllocationPass"));
      RETURN_IF_ERROR(AliasInputs(command));
      RETURN_IF_ERROR(CopyForeignInputs(command));
      RETURN_IF_ERROR(AllocateOutputs(command));
      ReleaseInputs(command);
    }
    // Finalize waits until the whole block has been walked, when no further Reserve or Discard can
    // follow. An error in any step returns before this point, with the buffers assigned so far
    // left on their values and nothing attached to the block.
    ASSIGN_OR_RETURN(std::vector<std::shared_ptr<DeferredBuffer>> deferred,
                     allocator_->Finalize());
    return block_->AttachDeferredBuffers(std::move(deferred));
  }

 private:
  // The last command that reads `value`; null without uses.
  Command* LastUse(Value* value) const {
    // The uses list is not relied on to be in block order, since commands can be moved after their
    // uses were linked, so each use is compared.
    Command* last = nullptr;
    for (Value::Use* use : value->uses()) {
      if (last == nullptr || block_->CompareCommandOrder(last, use->user()) < 0) {
        last = use->user();
      }
    }
    return last;
  }

  // Whether `value`, given `range` at `command`, keeps its bytes until its
  // last read: nothing after `command` and up to that read writes an
  // overlapping range other than with the same bytes, and no value still to
  // be read after `command` lives in an overlapping range that `command`
  // would overwrite.
  bool AliasKeepsBytes(Command* command, Value* value, Buffer* range, bool command_writes) {
    // A value without readers has no bytes to keep after `command`, so later writes do not matter
    // to it. The second half still runs, because writing the value can harm others.
    Command* last = LastUse(value);
    if (last != nullptr) {
      // The last use counts too: a store of the value into a range that
      // overlaps its own in part could not copy. Stores of it, or of what
      // lives there already, into exactly the range leave the bytes as they
      // are.
      Command* writer = FindConflictingAccess(
          command, Block::CommandList::next(last), range, RangeAccessKind::kRead,
          [&](Command* access) {
            if (access->type() != Command::Type::kStore) return false;
            Value* stored = access->input(0);
            // For a range of bytes 0 to 16, storing the value into 0 to 16 is excused because it
            // changes nothing. Storing it into 4 to 20 remains a conflict, as that write would
            // shift the bytes under its own source.
            return Value::AreBuffersIdentical(RangeAccessOf(*access).range, range) &&
                   (stored == value || Value::AreBuffersIdentical(stored->buffer().get(), range));
          });
      if (writer != nullptr) {
        VLOG(2) << "Not aliasing " << value->DebugStringShort() << " to " << range->DebugString()
                << " as " << writer->DebugStringShort() << " overwrites it before its last use";
        return false;
      }
    }
    if (command_writes) {
      // The index stays put after a removal, because the last element has moved into slot `i` and
      // must be looked at too.
      for (size_t i = 0; i < aliased_values_.size();) {
        Value* live = aliased_values_[i];
        if (live->IsLastUse(command)) {
          // Not read after this command, nor after any later one.
          aliased_values_[i] = aliased_values_.back();
          aliased_values_.pop_back();
          continue;
        }
        ++i;
        // Take a load L of bytes 0 to 16, a command C, a reader R of L's value and a store of C's
        // result into 0 to 16, in that order. L may share the range, since the store follows R,
        // but C must not write there directly: R would read C's result instead of the loaded
        // bytes.
        if (live == value || !Overlaps(live->buffer().get(), range)) continue;
        VLOG(2) << "Not aliasing " << value->DebugStringShort() << " to " << range->DebugString()
                << " as " << live->DebugStringShort() << " still reads it";
        return false;
      }
    }
    return true;
  }

  absl::Status Alias(Value* value, std::shared_ptr<Buffer> buffer) {
    RETURN_IF_ERROR(value->MakeBuffer(std::move(buffer)));
    // The set keeps a value from entering the list twice. Recording follows MakeBuffer, so a
    // failure there leaves no trace in either.
    if (aliased_set_.insert(value).second) aliased_values_.push_back(value);
    return absl::OkStatus();
  }

  // Step 1: outputs that can take the buffer of their input.
  absl::Status AliasInputs(Command* command) {
    const Command::Type type = command->type();
    // These checks come before the aliasing test, so a pass-through without exactly one input and
    // one output ends the process even when aliasing is off.
    if (IsPassThrough(type)) {
      CHECK(command->inputs().size() == 1) << "command->inputs().size() == 1";
      CHECK(command->outputs().size() == 1) << "command->outputs().size() == 1";
    }
    if (!aliasing_) return absl::OkStatus();
    Allocator* allocator = AllocatorOf(*command);
    if (IsPassThrough(type) || type == Command::Type::kScatterUpdate) {
      Value* input = command->input(0);
      Value* output = command->output(0);
      const std::shared_ptr<Buffer>& buffer = input->buffer();
      // Requiring the last use keeps the release step correct. ReleaseInputs compares a buffer
      // only with the outputs of the command it is releasing for; if a later command read the
      // input again, the memory would be discarded there while this output still needed it.
      if (buffer == nullptr || output->buffer() != nullptr || !input->IsLastUse(command)) {
        return absl::OkStatus();
      }
      const bool scatter = type == Command::Type::kScatterUpdate;
      // The buffer was chosen for the input's readers; the output's readers may ask for other
      // usage bits, so it has to be tested again.
      if (!allocator->CanUseBuffer(buffer.get(), output->ComputeBufferUsage())) {
        return absl::OkStatus();
      }
      if (scatter) {
        // The scatter writes into the buffer: only into one of this run's
        // reservations, never into memory a load read from or a constant,
        // nor into the updates it still reads.
        if (aliased_set_.contains(input) || !reserved_.contains(buffer.get()) ||
            AnyBitSet(buffer->usage(), BufferUsage::kConstant) ||
            !AllBitsSet(buffer->allowed_access(), MemoryAccess::kWrite) ||
            ReadsAround(*command, buffer.get()) ||
            !AliasKeepsBytes(command, output, buffer.get(), /*command_writes=*/true)) {
          return absl::OkStatus();
        }
      } else if (aliased_set_.contains(input) &&
                 !AliasKeepsBytes(command, output, buffer.get(), /*command_writes=*/false)) {
        // The check made when the input was aliased reached only to the input's last read, which
        // is this command. The output lives on in the same outside memory, so the stretch up to
        // its own last read has to be examined too.
        return absl::OkStatus();
      }
      VLOG(2) << (scatter ? "Aliasing scatter command " : "Aliasing pass-through command ")
              << command->DebugStringShort() << " output to input buffer "
              << buffer->DebugString();
      // The output inherits the input's standing: in outside memory it joins the values that later
      // writes are checked against, otherwise the buffer is passed on untracked.
      if (aliased_set_.contains(input)) return Alias(output, buffer);
      return output->MakeBuffer(buffer);
    }
    if (type == Command::Type::kLoad) {
      Value* output = command->output(0);
      // A load reads a buffer held by the command and not an input value, so there is no last use
      // to test. Sharing makes the load write nothing, hence `command_writes` is false below.
      const std::shared_ptr<Buffer>& source = static_cast<LoadCommand*>(command)->source_buffer();
      if (output->buffer() != nullptr ||
          !allocator->CanUseBuffer(source.get(), output->ComputeBufferUsage()) ||
          !AliasKeepsBytes(command, output, source.get(), /*command_writes=*/false)) {
        return absl::OkStatus();
      }
      VLOG(2) << "Aliasing load command " << command->DebugStringShort()
              << " output to input buffer " << source->DebugString();
      return Alias(output, source);
    }
    return absl::OkStatus();
  }

  // Step 2: inputs in memory the command's device cannot use get a copy.
  absl::Status CopyForeignInputs(Command* command) {
    Allocator* allocator = AllocatorOf(*command);
    for (int32_t i = 0; i < command->inputs().size(); ++i) {
      Value* input = command->input(i);
      Buffer* buffer = input->buffer().get();
      // An input without a buffer is passed over. The test uses the usage of this command alone,
      // not that of the value's other readers.
      if (buffer == nullptr || allocator->CanUseBuffer(buffer, command->buffer_usage())) continue;
      ASSIGN_OR_RETURN(std::shared_ptr<Buffer> copy,
                       Reserve(allocator, kQueueLocal, command->buffer_usage(),
                               buffer->byte_length()));
      VLOG(2) << "Reserved transient buffer for input allocation requiring cross-queue copy: "
              << input->DebugStringShort() << " => " << copy->DebugString();
      // Append puts the identity at the end of the block and makes it a reader of `input`. The
      // move below must come before the order comparisons, which would otherwise find no user
      // after it.
      ASSIGN_OR_RETURN(IdentityCommand * identity, IdentityCommand::Append(block_, input));
      identity->set_device_queue(command->device_queue());
      Value* copied = identity->output(0);
      RETURN_IF_ERROR(copied->MakeBuffer(std::move(copy)));
      RETURN_IF_ERROR(block_->MoveCommandBefore(command, identity));
      command->set_input(i, copied);
      // Uses are collected first because set_input takes a use off the list of the value it read,
      // which would break a loop running over that list.
      std::vector<Value::Use*> later;
      for (Value::Use* use : input->uses()) {
        Command* user = use->user();
        // Only readers on the same queue switch to the copy, which is queue-local. `command`
        // itself comes after the identity, so its other slots reading the same input are covered
        // here as well.
        if (user != identity && user->device_queue() == command->device_queue() &&
            block_->CompareCommandOrder(identity, user) < 0) {
          later.push_back(use);
        }
      }
      for (Value::Use* use : later) {
        Command* user = use->user();
        // A use does not store its slot number. The input slots of a command lie side by side, so
        // the distance from slot 0 is the index: the address of slot 2 minus that of slot 0 gives
        // 2.
        const int32_t index = static_cast<int32_t>(use - user->inputs().use(0));
        VLOG(2) << "Also replacing future use of " << input->DebugStringShort() << " by "
                << user->DebugStringShort() << " at index " << index << " with "
                << copied->DebugStringShort();
        user->set_input(index, copied);
      }
      // The copy may have become the original's last use.
      ReleaseInputs(identity);
    }
    return absl::OkStatus();
  }

  // Step 3: every output without a buffer gets one.
  absl::Status AllocateOutputs(Command* command) {
    Allocator* allocator = AllocatorOf(*command);
    for (int32_t o = 0; o < command->outputs().size(); ++o) {
      Value* value = command->output(o);
      if (value->buffer() != nullptr) {
        // A buffer given before the pass is memory of the caller's.
        if (!value->is_constant() && !reserved_.contains(value->buffer().get()) &&
            aliased_set_.insert(value).second) {
          aliased_values_.push_back(value);
        }
        continue;
      }
      // The usage is the union of what the producer and each reader need, as one buffer has to
      // serve them all. Along the way the loop finds the store that comes last in block order.
      BufferUsage usage = command->buffer_usage();
      bool single_queue = true;
      Command* store = nullptr;
      for (Value::Use* use : value->uses()) {
        Command* user = use->user();
        usage |= user->buffer_usage();
        if (user->device_queue() != command->device_queue()) single_queue = false;
        if (user->type() == Command::Type::kStore &&
            (store == nullptr || block_->CompareCommandOrder(store, user) < 0)) {
          store = user;
        }
      }
      // Writing straight into the store's target makes the new bytes appear at `command` instead
      // of at the store. An access to that range in between would notice the difference, so one
      // such access rules the sharing out.
      if (store != nullptr &&
          FindConflictingAccess(command, store,
                                static_cast<StoreCommand*>(store)->target_buffer().get(),
                                RangeAccessKind::kWrite) != nullptr) {
        VLOG(2) << "Unable to alias output buffer " << value->DebugStringShort()
                << " through store to " << store->DebugStringShort()
                << " as there exists an intervening load";
        store = nullptr;
      }
      if (aliasing_ && store != nullptr) {
        RETURN_IF_ERROR(TryAliasToStore(command, value, store, usage, single_queue));
      }
      // TryAliasToStore returns OK whether or not it shared the target, so the buffer itself tells
      // if a reservation is still needed.
      if (value->buffer() != nullptr) continue;
      const uint64_t size = ByteSize(value->attr());
      MemoryType type = single_queue ? kQueueLocal : kCrossQueue;
      if (!allocator->CanAllocate(type, usage, size)) {
        VLOG(1) << "Unable to allocate transient buffer on the device, falling back to host "
                   "memory";
        // Only the memory type changes on fallback; usage and size stay as computed. An error from
        // Reserve ends the pass.
        type = kHostFallback;
      }
      ASSIGN_OR_RETURN(std::shared_ptr<Buffer> buffer, Reserve(allocator, type, usage, size));
      VLOG(2) << "Reserved transient buffer for allocation: " << value->DebugStringShort()
              << " => " << buffer->DebugString();
      RETURN_IF_ERROR(value->MakeBuffer(std::move(buffer)));
    }
    return absl::OkStatus();
  }

  absl::Status TryAliasToStore(Command* command, Value* value, Command* store, BufferUsage usage,
                               bool single_queue) {
    const std::shared_ptr<Buffer>& target = static_cast<StoreCommand*>(store)->target_buffer();
    // A store that fills a larger range with one element is not a copy of
    // the value.
    if (target->byte_length() != ByteSize(value->attr())) return absl::OkStatus();
    // The result would land in the target while the command is still reading its inputs, so none
    // of them may overlap it except in place.
    if (ReadsAround(*command, target.get())) return absl::OkStatus();
    Allocator* allocator = AllocatorOf(*command);
    if (!allocator->CanUseBuffer(target.get(), usage)) return absl::OkStatus();
    if (!AliasKeepsBytes(command, value, target.get(), /*command_writes=*/true)) {
      return absl::OkStatus();
    }
    // With all readers on the command's own queue, the allocator asked above speaks for each of
    // them and no further test is needed.
    if (single_queue) {
      VLOG(2) << "Aliasing output buffer " << value->DebugStringShort() << " from "
              << command->DebugStringShort() << " to same-queue store "
              << store->DebugStringShort() << " target buffer " << target->DebugString();
      return Alias(value, target);
    }
    // Readers on other queues may have other allocators, and each must accept the target. One
    // refusal leaves the value to an ordinary reservation. The store is skipped because the target
    // is the memory it writes anyway.
    for (Value::Use* use : value->uses()) {
      Command* user = use->user();
      if (user == store) continue;
      Allocator* other = AllocatorOf(*user);
      if (other != allocator && !other->CanUseBuffer(target.get(), usage)) {
        return absl::OkStatus();
      }
    }
    VLOG(2) << "Aliasing output buffer " << value->DebugStringShort() << " from "
            << command->DebugStringShort() << " to eventual cross-queue store "
            << store->DebugStringShort() << " target buffer " << target->DebugString();
    return Alias(value, target);
  }

  absl::StatusOr<std::shared_ptr<Buffer>> Reserve(Allocator* allocator, MemoryType type,
                                                  BufferUsage usage, uint64_t size) {
    ASSIGN_OR_RETURN(std::shared_ptr<Buffer> buffer,
                     allocator_->Reserve(allocator, type, usage, MemoryAccess::kAll, size));
    // Both kinds of reservation, outputs and copies, come through here, so the set tells which
    // memory the pass may let a scatter overwrite or may discard. It is keyed by Buffer object:
    // another Buffer over the same bytes is not found in it.
    reserved_.insert(buffer.get());
    return buffer;
  }

  // Step 4: transient buffers whose value was read for the last time.
  void ReleaseInputs(Command* command) {
    for (int32_t j = 0; j < command->inputs().size(); ++j) {
      Value* value = command->input(j);
      Buffer* buffer = value->buffer().get();
      if (buffer == nullptr || !AnyBitSet(buffer->memory_type(), MemoryType::kTransient) ||
          AnyBitSet(buffer->usage(), BufferUsage::kConstant) || !reserved_.contains(buffer) ||
          !value->IsLastUse(command)) {
        continue;
      }
      // For a command with inputs (v, v), slot 0 settles what happens to the buffer and slot 1 is
      // passed over.
      bool repeated = false;
      for (int32_t k = 0; k < j && !repeated; ++k) repeated = command->input(k) == value;
      if (repeated) continue;
      // After a pass-through or scatter was aliased, its output holds the same bytes. The
      // reservation then lives on and is considered again when that output is read for the last
      // time.
      bool shared = false;
      for (int32_t o = 0; o < command->outputs().size() && !shared; ++o) {
        shared = Value::AreBuffersIdentical(value, command->output(o));
      }
      if (shared) continue;
      VLOG(2) << "Discarded transient buffer after last use " << value->DebugStringShort() << ": "
              << buffer->DebugString();
      allocator_->Discard(buffer);
      // Dropping the entry keeps later steps from writing into the buffer or discarding it again.
      reserved_.erase(buffer);
    }
  }

  Block* block_;
  const bool aliasing_;
  std::unique_ptr<TransientBufferAllocator> allocator_;
  // Values living in memory the pass did not reserve, in aliasing order.
  std::vector<Value*> aliased_values_;
  // Values stay in this set when AliasKeepsBytes prunes the list, so the set can be larger than
  // the list.
  absl::flat_hash_set<Value*> aliased_set_;
  // Reservations of this run not yet given back.
  absl::flat_hash_set<Buffer*> reserved_;
};

}  // namespace

absl::Status ConstantAllocationPass::Run(Block* block) {
  for (Command* command : block->commands()) {
    if (command->type() != Command::Type::kConstant) continue;
    // Placement is asked of constants only, so other commands may still be without a queue when
    // this pass runs.
    RETURN_IF_ERROR(RequirePlacement(*command, "ConstantAllocationPass"));
    Value* value = command->output(0);
    // The usage comes from the value's uses, so commands that read the constant must already be in
    // the block for their needs to count.
    ASSIGN_OR_RETURN(std::shared_ptr<Buffer> buffer,
                     AllocatorOf(*command)->AllocateConstant(value->ComputeBufferUsage(),
                                                             value->buffer()));
    // Getting the same buffer back means there is nothing to replace, and the value is left as it
    // is.
    if (buffer == value->buffer()) continue;
    VLOG(2) << "Reallocated constant buffer from " << command->DebugStringShort()
            << " for use on device as " << buffer->DebugString();
    RETURN_IF_ERROR(value->MakeBuffer(std::move(buffer)));
  }
  return absl::OkStatus();
}

absl::Status TransientAllocationPass::Run(Block* block) {
  // Each run gets its own planner, so reservations and aliasing records do not carry over from one
  // block to the next.
  return TransientPlanner(block, options_).Run();
}

}  // namespace inference
}  // namespace device
}  // namespace vantor
