/*
 * Rewrites a block in place through four passes that each walk the command list once, three
 * forwards and dead-command elimination backwards. New commands are appended, put where their
 * operands are already defined and their readers still follow, and then take over the readers of
 * the old ones. Constant propagation, fusion and the undoing of splits leave commands behind that
 * nothing reads, which is why dead-command elimination belongs after them. Where values have
 * memory, a rewrite first checks that the bytes are still there.
 */
#include "vantor/device/inference/optimizer/simplification_passes.h"

#include <cstdint>
#include <memory>
#include <numeric>
#include <vector>

#include "absl/algorithm/container.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "util/status/status_macros.h"
#include "vantor/device/inference/ir/data_movement_commands.h"
#include "vantor/device/inference/ir/restructuring_commands.h"
#include "vantor/device/inference/optimizer/memory_hazards.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

using CommandList = Block::CommandList;

// The distinct commands reading `value`, in use-list order; taken before
// edits change the list.
std::vector<Command*> UsersOf(Value* value) {
  // One command may read a value twice, as a concat of {x, x} does; without the search it would be
  // handled twice.
  std::vector<Command*> users;
  for (Value::Use* use : value->uses()) {
    if (!absl::c_linear_search(users, use->user())) users.push_back(use->user());
  }
  return users;
}

// The memory the params of a constant gather can be read from at the
// gather: their constant buffer, or the range a load read them from when
// nothing writes it between the load and the gather. Null, after saying
// why, otherwise.
std::shared_ptr<Buffer> GatherSource(GatherCommand* gather) {
  Value* params = gather->input(0);
  if (params->buffer() != nullptr) return params->buffer();
  Command* definition = params->definition();
  if (definition == nullptr || definition->type() != Command::Type::kLoad) {
    VLOG(1) << "Unable to resolve constant gather " << gather->DebugString()
            << " as the params are non-constant";
    return nullptr;
  }
  const std::shared_ptr<Buffer>& range = static_cast<LoadCommand*>(definition)->source_buffer();
  // The search covers the commands strictly between the load and the gather. A store to other
  // bytes of the same allocation does not overlap the range and does not block the rewrite.
  if (Command* writer =
          FindConflictingAccess(definition, gather, range.get(), RangeAccessKind::kRead)) {
    VLOG(1) << "Unable to resolve constant gather " << gather->DebugString() << " as "
            << writer->DebugStringShort() << " writes its params' range after they were loaded";
    return nullptr;
  }
  return range;
}

// Replaces the gather by one load per index and a concat of them. With {4, 3} float params and
// indices {2, 0}, each slice is {1, 3} and 12 bytes long, the loads start at offsets 24 and 0, and
// the concat has shape {2, 3}. A repeated index gets a load of its own. A gather that does not
// qualify stays and the result is still OK.
absl::Status ResolveConstantGather(Block* block, GatherCommand* gather) {
  Value* params = gather->input(0);
  Value* indices_value = gather->input(1);
  std::shared_ptr<Buffer> source = GatherSource(gather);
  if (source == nullptr) return absl::OkStatus();
  // Slices along an inner axis are not contiguous, and a deeper index list
  // would change the result's shape: those gathers stay.
  if (gather->axis() != 0 || indices_value->attr().shape.rank() != 1) {
    VLOG(1) << "Unable to resolve constant gather " << gather->DebugString()
            << " as only axis-0 gathers of a rank-1 index list are rewritten";
    return absl::OkStatus();
  }
  // The indices are read below as raw int32 data, so another type would be misread; it ends the
  // process here instead.
  CHECK(indices_value->attr().data_type == DataType::kInt32)
      << "indices_value->data_type() == DataType::kInt32";
  std::vector<int32_t> indices(indices_value->attr().shape.element_count());
  RETURN_IF_ERROR(
      indices_value->buffer()->ReadData(0, indices.data(), indices.size() * sizeof(int32_t)));

  const TensorAttr& params_attr = params->attr();
  // The leading 1 keeps the row axis, so that the concat along axis 0 yields one row per index.
  Shape slice_shape({1});
  for (int d = 1; d < params_attr.shape.rank(); ++d) slice_shape.push_back(params_attr.shape[d]);
  TensorAttr slice(params_attr.data_type, slice_shape, params_attr.quantization);
  const int64_t slice_bytes =
      int64_t{slice_shape.element_count()} * DataTypeSize(params_attr.data_type);

  std::vector<Value*> slices;
  slices.reserve(indices.size());
  for (int32_t index : indices) {
    // A negative index wraps to a huge offset, which the load refuses.
    ASSIGN_OR_RETURN(LoadCommand * load,
                     LoadCommand::Append(block, slice, source,
                                         static_cast<uint64_t>(int64_t{index} * slice_bytes)));
    // Moving each load in front of the gather as it is made keeps them in index order and ahead of
    // the concat, which takes the gather's place.
    RETURN_IF_ERROR(block->MoveCommandBefore(gather, load));
    slices.push_back(load->output(0));
  }
  ASSIGN_OR_RETURN(ConcatCommand * concat, ConcatCommand::Append(block, slices, 0));
  // Done before the replacement, so that nothing reads the gather's output when it leaves the
  // block.
  RETURN_IF_ERROR(block->ReplaceValueUsage(gather->output(0), concat->output(0)));
  VLOG(2) << "Resolved constant gather " << gather->DebugString()
          << " into loads+concats: " << concat->DebugString();
  return block->ReplaceCommand(gather, concat);
}

// The first concat reached from the split's output 0, descending into
// identities, when it undoes the split.
Command* FindUndoingConcat(Command* split) {
  Value* value = split->output(0);
  Value::Use* use = value->uses().front();
  Command* concat = nullptr;
  while (use != nullptr) {
    Command* user = use->user();
    if (user->type() == Command::Type::kIdentity) {
      use = user->output(0)->uses().front();
      continue;
    }
    if (user->type() == Command::Type::kConcat) {
      concat = user;
      break;
    }
    use = Value::UseList::next(use);
  }
  if (concat == nullptr) return nullptr;
  if (concat->inputs().size() != split->outputs().size()) return nullptr;
  // Equal attributes also rule out a concat along another axis: {6, 2} split into two {3, 2} parts
  // and joined on axis 1 gives {3, 4}.
  if (!TensorAttr::Equal(split->input(0)->attr(), concat->output(0)->attr())) return nullptr;
  // A concat of the same parts in another order can have equal attributes too, so each input is
  // compared with the output at its index.
  for (int32_t i = 0; i < concat->inputs().size(); ++i) {
    if (concat->input(i) != split->output(i)) return nullptr;
  }
  return concat;
}

// Whether `replacement` may stand where `replaced` is used. Before
// allocation they have no memory of their own. After it, only where the
// command copies nothing: a value in the very same range, whose command
// goes. Memory is handed on after a value's last use, so a value elsewhere
// may have lost its bytes by then, and a split undone by a concat keeps the
// concat, which restores bytes the split input's range may have lost.
// Memory of another queue's allocator may also need a copy.
bool MayReplace(Command* command, Value* replaced, Value* replacement) {
  // One missing buffer is enough for the pair to count as not yet allocated.
  if (replaced->buffer() == nullptr || replacement->buffer() == nullptr) return true;
  Allocator* replaced_allocator = replaced->buffer()->allocated_buffer()->allocator();
  Allocator* replacement_allocator = replacement->buffer()->allocated_buffer()->allocator();
  if (replaced_allocator != replacement_allocator && replaced_allocator != nullptr &&
      !replaced_allocator->CanUseBuffer(replacement->buffer().get(),
                                        replaced->ComputeBufferUsage())) {
    VLOG(2) << "Cannot simplify pass-through " << command->DebugStringShort() << " as value "
            << replacement->DebugStringShort() << " cannot replace " << replaced->DebugStringShort()
            << " as the identity introduces a cross-queue copy";
    return false;
  }
  if (!Value::AreBuffersIdentical(replaced, replacement) ||
      command->type() == Command::Type::kSplit) {
    VLOG(2) << "Cannot simplify pass-through " << command->DebugStringShort() << " as value "
            << replacement->DebugStringShort() << " may no longer hold the bytes of "
            << replaced->DebugStringShort();
    return false;
  }
  return true;
}

// Returns early from the switch unless the command's result equals its input, then redirects the
// result's readers. For a split, the pair is the undoing concat's output and the split's input;
// for the other types it is the command's own output and first input.
absl::Status SimplifyPassThrough(Block* block, Command* command) {
  Value* replaced = nullptr;
  Value* replacement = nullptr;
  bool erase = true;
  switch (command->type()) {
    case Command::Type::kIdentity:
      if (command->input(0) == nullptr) return absl::OkStatus();
      break;
    case Command::Type::kBitcast:
    case Command::Type::kCast:
      // A bitcast that changes only the quantisation changes how users
      // read the value: it stays.
      if (!TensorAttr::Equal(command->input(0)->attr(), command->output(0)->attr())) {
        return absl::OkStatus();
      }
      break;
    case Command::Type::kReshape:
      if (command->input(0)->attr().shape != command->output(0)->attr().shape) {
        return absl::OkStatus();
      }
      break;
    case Command::Type::kConcat:
      if (command->inputs().size() != 1) return absl::OkStatus();
      break;
    case Command::Type::kSplit: {
      Command* concat = FindUndoingConcat(command);
      if (concat == nullptr) return absl::OkStatus();
      replaced = concat->output(0);
      replacement = command->input(0);
      // The concat still reads the split's outputs at this point. Dead-command elimination drops
      // the concat once it is unread, and then the split.
      erase = false;
      VLOG(2) << "Simplifying split->concat pass-through of " << replacement->DebugStringShort()
              << " -> " << replaced->DebugStringShort();
      break;
    }
    default:
      return absl::OkStatus();
  }
  if (replaced == nullptr) {
    replaced = command->output(0);
    replacement = command->input(0);
  }
  if (!MayReplace(command, replaced, replacement)) return absl::OkStatus();
  VLOG(2) << "Simplifying pass-through " << command->DebugStringShort()
          << " and replacing all uses of " << replaced->DebugStringShort() << " with "
          << replacement->DebugStringShort();
  // Readers move before the erase, so the output is unused when its command goes. In a chain of
  // identities the next one now reads this one's input, and the same walk can resolve it in turn.
  RETURN_IF_ERROR(block->ReplaceValueUsage(replaced, replacement));
  // A split stays until nothing reads it.
  if (!erase) return absl::OkStatus();
  return block->EraseCommand(command);
}

bool IsConversion(Command::Type type) {
  return type == Command::Type::kBitcast || type == Command::Type::kCast ||
         type == Command::Type::kReshape;
}

// Turns the twins of `first`, which share its input, type and output attributes, into identities
// of its output. They stand after `first`: the walk goes in block order, so an earlier twin would
// already have made `first` an identity.
absl::Status FuseRepeatedConversions(Block* block, Command* first) {
  for (Command* user : UsersOf(first->input(0))) {
    if (user == first || user->type() != first->type()) continue;
    if (!TensorAttr::Equal(user->output(0)->attr(), first->output(0)->attr())) continue;
    VLOG(2) << "Replacing redundant " << user->DebugStringShort() << " with first found "
            << first->DebugStringShort();
    Value* output = user->output(0);
    // Detached so that the identity can define the same Value, which leaves the twin's readers
    // untouched.
    user->set_output(0, nullptr);
    ASSIGN_OR_RETURN(IdentityCommand * identity,
                     IdentityCommand::Append(block, first->output(0), output));
    RETURN_IF_ERROR(block->ReplaceCommand(user, identity));
  }
  return absl::OkStatus();
}

// Fuses the split with a split of its part j along the same axis. Sizes {2, 6} whose part 1 is
// split into {3, 3} become {2, 3, 3}. Both old splits stay in the block, and readers of part j
// other than the inner split keep reading the outer one.
absl::Status FuseSplits(Block* block, SplitCommand* split) {
  for (int32_t j = 0; j < split->outputs().size(); ++j) {
    for (Command* user : UsersOf(split->output(j))) {
      if (user->type() != Command::Type::kSplit) continue;
      auto* inner = static_cast<SplitCommand*>(user);
      if (inner->axis() != split->axis()) continue;
      const std::vector<int>& outer_sizes = split->split_sizes();
      // An inner split of only the leading rows would shift every part
      // after it.
      if (std::accumulate(inner->split_sizes().begin(), inner->split_sizes().end(), 0) !=
          outer_sizes[j]) {
        continue;
      }
      std::vector<int> sizes(outer_sizes.begin(), outer_sizes.begin() + j);
      sizes.insert(sizes.end(), inner->split_sizes().begin(), inner->split_sizes().end());
      sizes.insert(sizes.end(), outer_sizes.begin() + j + 1, outer_sizes.end());
      ASSIGN_OR_RETURN(SplitCommand * fused,
                       SplitCommand::Append(block, split->input(0), sizes, split->axis()));
      // Directly behind the outer split its input is already defined, and the readers of the parts
      // still follow.
      RETURN_IF_ERROR(block->MoveCommandAfter(split, fused));
      const int32_t inner_count = inner->outputs().size();
      for (int32_t i = 0; i < j; ++i) {
        RETURN_IF_ERROR(block->ReplaceValueUsage(split->output(i), fused->output(i)));
      }
      for (int32_t i = 0; i < inner_count; ++i) {
        RETURN_IF_ERROR(block->ReplaceValueUsage(inner->output(i), fused->output(j + i)));
      }
      // Parts after j shift by inner_count - 1: with j 1 and inner_count 2, outer part 2 becomes
      // fused part 3. The outer split's later parts now have no readers, so splits of those parts
      // are found when the walk reaches the fused split.
      for (int32_t i = j + 1; i < split->outputs().size(); ++i) {
        RETURN_IF_ERROR(
            block->ReplaceValueUsage(split->output(i), fused->output(i - 1 + inner_count)));
      }
      VLOG(2) << "Fused " << split->DebugStringShort() << " and " << inner->DebugStringShort()
              << " into " << fused->DebugStringShort();
    }
  }
  return absl::OkStatus();
}

// Splices the inputs of `concat` into each concat that reads its result along the same axis: {a,
// b} joined inside {x, ab, y} becomes {x, a, b, y}. The old outer concat stays in the block
// without readers.
absl::Status FuseConcats(Block* block, ConcatCommand* concat) {
  Value* joined = concat->output(0);
  for (Command* user : UsersOf(joined)) {
    if (user->type() != Command::Type::kConcat) continue;
    auto* outer = static_cast<ConcatCommand*>(user);
    if (outer->axis() != concat->axis()) continue;
    // The search ends because `outer` is known to read `joined`. If it reads it twice, the first
    // place is spliced and the second remains a read of the joined value, which gives the same
    // rows.
    int32_t position = 0;
    while (outer->input(position) != joined) ++position;
    std::vector<Value*> inputs;
    for (int32_t i = 0; i < position; ++i) inputs.push_back(outer->input(i));
    for (int32_t i = 0; i < concat->inputs().size(); ++i) inputs.push_back(concat->input(i));
    for (int32_t i = position + 1; i < outer->inputs().size(); ++i) {
      inputs.push_back(outer->input(i));
    }
    ASSIGN_OR_RETURN(ConcatCommand * fused, ConcatCommand::Append(block, inputs, concat->axis()));
    // Placed behind the outer concat rather than the inner one, as the outer's other inputs may be
    // defined between the two.
    RETURN_IF_ERROR(block->MoveCommandAfter(outer, fused));
    RETURN_IF_ERROR(block->ReplaceValueUsage(outer->output(0), fused->output(0)));
    VLOG(2) << "Fused " << concat->DebugStringShort() << " and " << outer->DebugStringShort()
            << " into " << fused->DebugStringShort();
  }
  return absl::OkStatus();
}

}  // namespace

absl::Status ConstantPropagationPass::Run(Block* block) {
  Command* command = block->commands().front();
  while (command != nullptr) {
    // Taken first, as the gather may leave the block. The new loads and the concat stand before
    // this successor and are not visited.
    Command* next = CommandList::next(command);
    if (command->type() == Command::Type::kGather && command->input(1)->is_constant()) {
      RETURN_IF_ERROR(ResolveConstantGather(block, static_cast<GatherCommand*>(command)));
    }
    command = next;
  }
  return absl::OkStatus();
}

absl::Status IdentitySimplificationPass::Run(Block* block) {
  Command* command = block->commands().front();
  while (command != nullptr) {
    Command* next = CommandList::next(command);
    RETURN_IF_ERROR(SimplifyPassThrough(block, command));
    command = next;
  }
  return absl::OkStatus();
}

// The three helpers leave the visited command in the block, so stepping on from it afterwards
// works.
absl::Status CommandFusionPass::Run(Block* block) {
  // The successor is taken after each command: a fused split stands right
  // behind its first half and is visited next.
  for (Command* command = block->commands().front(); command != nullptr;
       command = CommandList::next(command)) {
    if (IsConversion(command->type())) {
      RETURN_IF_ERROR(FuseRepeatedConversions(block, command));
    } else if (command->type() == Command::Type::kSplit) {
      RETURN_IF_ERROR(FuseSplits(block, static_cast<SplitCommand*>(command)));
    } else if (command->type() == Command::Type::kConcat) {
      RETURN_IF_ERROR(FuseConcats(block, static_cast<ConcatCommand*>(command)));
    }
  }
  return absl::OkStatus();
}

// Goes backwards so that readers are erased before what they read, and a whole unread chain
// disappears in one walk: once an unread reshape is gone, the cast that fed it is found unread
// too.
absl::Status DeadCommandEliminationPass::Run(Block* block) {
  Command* command = block->commands().back();
  while (command != nullptr) {
    Command* previous = CommandList::previous(command);
    switch (command->type()) {
      case Command::Type::kStore:
      case Command::Type::kSignalEvents:
      case Command::Type::kWaitEvents:
        break;
      default: {
        // A command without outputs, such as a discard, stays unused here and is erased as well; a
        // null output counts as unread.
        bool used = false;
        for (int32_t i = 0; i < command->outputs().size(); ++i) {
          Value* output = command->output(i);
          if (output != nullptr && !output->uses().empty()) used = true;
        }
        if (!used) {
          VLOG(2) << "Removing unused command: " << command->DebugStringShort();
          RETURN_IF_ERROR(block->EraseCommand(command));
        }
      }
    }
    command = previous;
  }
  return absl::OkStatus();
}

}  // namespace inference
}  // namespace device
}  // namespace vantor
