/*
 * Collects the memory accesses of a block into one chain per allocation, in command order, then
 * compares each access with the ones before it, nearest first, until one of them decides what
 * happens. That either erases an earlier store or replaces the current load by a command on a
 * value already at hand. A resolved access is unlinked, so later ones are judged against what is
 * left. The accesses_ vector is filled completely before resolving starts, because resolving holds
 * references into it.
 */
#include "vantor/device/inference/optimizer/redundant_access_elimination_pass.h"

#include <cstdint>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/log/log.h"
#include "util/status/status_macros.h"
#include "vantor/device/inference/ir/data_movement_commands.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

// One link of a chain. `previous` and `next` are indices into accesses_, with -1 for no neighbour;
// `buffer` is the range accessed, which may be just a part of the allocation.
struct Access {
  Command* command;
  // Cleared when the access is neutered.
  Buffer* buffer;
  RangeAccessKind kind;
  int32_t previous;
  int32_t next;
};

// Ends of one allocation's chain. `last` serves appending while the chain is built and is not
// updated when accesses are neutered.
struct AllocationLink {
  int32_t first;
  int32_t last;
};

// Appends a command that defines the existing `output` from `input`: a reshape when the shapes
// differ, say {2, 3} to {6}, otherwise an identity. The caller still has to move it into place.
absl::StatusOr<Command*> AppendIdentityCommand(Block* block, Value* input, Value* output) {
  if (input->attr().shape != output->attr().shape) {
    ASSIGN_OR_RETURN(ReshapeCommand * reshape,
                     ReshapeCommand::AppendWithOutput(block, input, output));
    return reshape;
  }
  ASSIGN_OR_RETURN(IdentityCommand * identity, IdentityCommand::Append(block, input, output));
  return identity;
}

// Whether `source` can stand for the loaded value: a value read back under
// another type, quantisation or element count is not the same value.
bool CanStandFor(Value* source, Value* loaded) {
  const TensorAttr& a = source->attr();
  const TensorAttr& b = loaded->attr();
  return a.data_type == b.data_type && QuantizationParams::Equal(a.quantization, b.quantization) &&
         a.shape.element_count() == b.shape.element_count();
}

const char* KindLetter(RangeAccessKind kind) { return kind == RangeAccessKind::kRead ? "R" : "W"; }

class Resolver {
 public:
  explicit Resolver(Block* block) : block_(block) {}

  absl::Status Run() {
    absl::flat_hash_map<Buffer*, AllocationLink> links;
    links.reserve(block_->commands().size());
    std::vector<Buffer*> allocation_order;
    for (Command* command : block_->commands()) {
      const auto [buffer, kind] = RangeAccessOf(*command);
      if (buffer == nullptr) continue;
      const int32_t index = static_cast<int32_t>(accesses_.size());
      // Keyed by the whole allocation, so separately made subspans of one buffer meet in one
      // chain. An existing entry is left alone, which keeps `first` at the earliest access.
      auto [link, inserted] = links.try_emplace(buffer->allocated_buffer(), AllocationLink{index, index});
      int32_t previous = -1;
      if (inserted) {
        allocation_order.push_back(buffer->allocated_buffer());
      } else {
        previous = link->second.last;
        accesses_[previous].next = index;
        link->second.last = index;
      }
      accesses_.push_back(Access{command, buffer, kind, previous, -1});
    }
    // Follows the recorded order, as the hash map's own order may differ from run to run.
    for (Buffer* allocation : allocation_order) {
      for (int32_t i = links[allocation].first; i != -1; i = accesses_[i].next) {
        if (accesses_[i].buffer == nullptr || accesses_[i].previous == -1) continue;
        RETURN_IF_ERROR(Resolve(i));
      }
    }
    return absl::OkStatus();
  }

 private:
  // Settles one access, erasing or replacing at most one command. Of three stores to one range,
  // the second erases the first and the third then erases the second.
  absl::Status Resolve(int32_t current_index) {
    Access& current = accesses_[current_index];
    for (int32_t p = current.previous; p != -1; p = accesses_[p].previous) {
      Access& previous = accesses_[p];
      if (previous.buffer == nullptr) continue;
      const int overlap =
          Buffer::TestOverlap(current.buffer, 0, kWholeBuffer, previous.buffer, 0, kWholeBuffer);
      if (overlap == 0) continue;
      // Two reads that share some bytes do not disturb each other, so the search goes on. With a
      // write or discard on either side it ends, as older accesses can no longer be judged.
      if (overlap == 1) {
        if (current.kind == RangeAccessKind::kRead && previous.kind == RangeAccessKind::kRead)
          continue;
        VLOG(2) << "Unable to resolve " << KindLetter(current.kind) << "A"
                << KindLetter(previous.kind) << ": partial overlap not yet implemented;\nprev_access="
                << previous.command->DebugString() << "\naccess=" << current.command->DebugString();
        return absl::OkStatus();
      }
      switch (current.kind) {
        case RangeAccessKind::kDiscard:
          if (previous.kind == RangeAccessKind::kWrite) return EraseStore("DAW", previous, current);
          return absl::OkStatus();
        case RangeAccessKind::kWrite:
          if (previous.kind == RangeAccessKind::kWrite) return EraseStore("WAW", previous, current);
          if (previous.kind == RangeAccessKind::kDiscard) continue;
          // The earlier access is a read here; it needs the bytes of any store before it, so the
          // search stops.
          return absl::OkStatus();
        case RangeAccessKind::kRead:
          if (previous.kind == RangeAccessKind::kDiscard) continue;
          return ReplaceLoad(previous, current);
      }
    }
    return absl::OkStatus();
  }

  // The log text is built before the erase because it dereferences the store.
  absl::Status EraseStore(const char* name, Access& previous, Access& current) {
    VLOG(2) << name << " resolved: " << previous.command->DebugStringShort() << " -> "
            << current.command->DebugStringShort() << "; neutering previous write of "
            << previous.command->input(0)->DebugStringShort();
    RETURN_IF_ERROR(block_->EraseCommand(previous.command));
    previous.command = nullptr;
    Neuter(&previous);
    return absl::OkStatus();
  }

  // After a store the known value is the store's input; after a load it is that load's output.
  absl::Status ReplaceLoad(Access& previous, Access& current) {
    Value* loaded = current.command->output(0);
    const bool raw = previous.kind == RangeAccessKind::kWrite;
    Value* source = raw ? previous.command->input(0) : previous.command->output(0);
    // A rank-0 value stored over a longer range fills it with copies, so it is not itself the {2,
    // 3} value read back.
    if (raw && source->attr().shape.rank() == 0 && loaded->attr().shape.rank() != 0) {
      VLOG(1) << "Unable to resolve RAW: previous access is a scalar broadcast: "
              << previous.command->DebugStringShort();
      return absl::OkStatus();
    }
    if (!CanStandFor(source, loaded)) {
      VLOG(1) << "Unable to resolve " << (raw ? "RAW" : "RAR")
              << ": the value read differs in type, quantisation or element count: "
              << previous.command->DebugStringShort() << " -> "
              << current.command->DebugStringShort();
      return absl::OkStatus();
    }
    VLOG(2) << (raw ? "RAW" : "RAR") << " resolved: " << previous.command->DebugStringShort()
            << " -> " << current.command->DebugStringShort() << "; replacing following read with "
            << source->DebugStringShort();
    Command* load = current.command;
    // The load gives up its output first, so that the new command can define the same Value and
    // the readers need no change.
    load->set_output(0, nullptr);
    ASSIGN_OR_RETURN(Command * replacement, AppendIdentityCommand(block_, source, loaded));
    RETURN_IF_ERROR(block_->ReplaceCommand(load, replacement));
    current.command = replacement;
    Neuter(&current);
    return absl::OkStatus();
  }

  // Clears the access and takes it out of its allocation's chain, so that
  // later scans do not walk every access neutered before them. Its own next
  // index stays for the walk that is at it.
  void Neuter(Access* access) {
    access->buffer = nullptr;
    // When the first access goes, its successor inherits -1 as `previous`, and Run then skips it.
    if (access->previous != -1) accesses_[access->previous].next = access->next;
    if (access->next != -1) accesses_[access->next].previous = access->previous;
  }

  Block* block_;
  std::vector<Access> accesses_;
};

}  // namespace

absl::Status RedundantAccessEliminationPass::Run(Block* block) { return Resolver(block).Run(); }

}  // namespace inference
}  // namespace device
}  // namespace vantor
