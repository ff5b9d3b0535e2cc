/*
 * Keeps an ordered list of commands and edits, queries and runs it. Each command carries an
 * ordinal that mirrors its place in the list; edits that break this set ordinals_dirty_, and
 * queries that compare positions call RenumberCommands first, so a batch of moves costs one
 * renumbering. Moves go through MoveCommandBeforeAndDirty, which leaves the ordinals to its
 * callers. Dependency searches follow values to their users or back to their definitions and use
 * the ordinals to cut the search short. Evaluate gives every deferred buffer memory before the
 * first command runs.
 */
#include "vantor/device/inference/ir/block.h"

#include <algorithm>
#include <utility>

#include "absl/container/flat_hash_set.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"

namespace vantor {
namespace device {
namespace inference {

// Commands are destroyed front to back, and the deferred buffers are released only once no command
// is left.
Block::~Block() {
  while (!commands_.empty()) DestroyCommand(commands_.front());
  deferred_buffers_.clear();
}

// Runs the destructor without freeing the storage, which stays with whoever supplied it. The
// command is unlinked first so that the list never holds a destroyed node. The gap left in the
// ordinals does no harm, since the rest still ascend.
void Block::DestroyCommand(Command* command) {
  commands_.take(command);
  command->~Command();
}

// Both commands must belong to this block, as ordinals of different blocks are unrelated.
int32_t Block::CompareCommandOrder(Command* a, Command* b) const {
  if (a == b) return 0;
  RenumberCommands();
  return a->ordinal_ < b->ordinal_ ? -1 : 1;
}

// Numbers the list densely from 0. It is const so that queries can call it, and returns at once
// while the flag is clear.
void Block::RenumberCommands() const {
  if (!ordinals_dirty_) return;
  int32_t ordinal = 0;
  for (Command* command : commands_) command->ordinal_ = ordinal++;
  next_ordinal_ = ordinal;
  ordinals_dirty_ = false;
}

// Numbers the commands from first to last upwards from start. A null first with a non-null last
// means from the front; a null last means to the end.
void Block::RenumberCommandsInRange(int32_t start, Command* first, Command* last) {
  if (first == nullptr && last != nullptr) first = commands_.front();
  if (first == last) return;
  int32_t ordinal = start;
  for (Command* command = first; command != nullptr; command = CommandList::next(command)) {
    command->ordinal_ = ordinal++;
    if (command == last) break;
  }
  if (last != nullptr) {
    Command* after = CommandList::next(last);
    // What follows is renumbered only if it could collide. With start 5 and three commands, the
    // range gets 5, 6, 7 and ordinal ends at 8: a follower at 9 keeps its number, one at 6 is
    // renumbered from 8 on, with all behind it.
    if (after != nullptr && after->ordinal_ <= ordinal) {
      for (; after != nullptr; after = CommandList::next(after)) after->ordinal_ = ordinal++;
    }
  }
  next_ordinal_ = std::max(next_ordinal_, ordinal);
}

// Despite the name, this does not set ordinals_dirty_; the caller must set it or otherwise restore
// the numbering. The command must already be in a block, this one or another. Both checks come
// before the unlinking, so a refused move changes nothing.
absl::Status Block::MoveCommandBeforeAndDirty(Command* position, Command* command) {
  if (position == command) {
    return util::InvalidArgumentErrorBuilder() << "Attempting to insert a command before itself";
  }
  if (position != nullptr && position->block_ != this) {
    return util::InvalidArgumentErrorBuilder() << "position is not within the block";
  }
  command->block_->commands_.take(command);
  command->block_ = this;
  commands_.insert(position, command);
  return absl::OkStatus();
}

absl::Status Block::MoveCommandBefore(Command* position, Command* command) {
  RETURN_IF_ERROR(MoveCommandBeforeAndDirty(position, command));
  ordinals_dirty_ = true;
  return absl::OkStatus();
}

absl::Status Block::MoveCommandAfter(Command* anchor, Command* command) {
  Command* after = CommandList::next(anchor);
  // Already in place. Going on would ask to insert the command before itself, which is an error.
  if (after == command) return absl::OkStatus();
  return MoveCommandBefore(after, command);
}

// The new command takes over the old one's ordinal and place, so the numbering stays valid and the
// dirty flag is not set. Uses of the old command's results are not redirected here; see
// ReplaceValueUsage.
absl::Status Block::ReplaceCommand(Command* old_command, Command* new_command) {
  new_command->ordinal_ = old_command->ordinal_;
  RETURN_IF_ERROR(MoveCommandBeforeAndDirty(old_command, new_command));
  return EraseCommand(old_command);
}

absl::Status Block::EraseCommand(Command* command) {
  CHECK(command->block() == this) << "Command is not within the block";
  DestroyCommand(command);
  return absl::OkStatus();
}

// Returns OK whether or not the command was erased. Stores are kept whatever their outputs; any
// other command goes unless some output has a use, so one without outputs is erased too.
absl::Status Block::EraseCommandIfUnused(Command* command) {
  if (command->type() == Command::Type::kStore) return absl::OkStatus();
  for (int32_t i = 0; i < command->outputs().size(); ++i) {
    Value* output = command->output(i);
    if (output != nullptr && !output->uses().empty()) return absl::OkStatus();
  }
  return EraseCommand(command);
}

// Collects the commands ahead of the anchor that read the values, directly or through other
// commands, in block order. Example: A reads v, B reads A's result, then comes the anchor, then C
// reads v. For v the tree is A, B; C already stands behind the anchor.
absl::StatusOr<std::vector<Command*>> Block::UsageTreesBefore(
    Command* anchor, absl::Span<Value* const> values) const {
  RenumberCommands();
  std::vector<Command*> tree;
  absl::flat_hash_set<Command*> seen;
  std::vector<Value*> pending(values.begin(), values.end());
  const absl::flat_hash_set<Value*> roots(values.begin(), values.end());
  while (!pending.empty()) {
    Value* value = pending.back();
    pending.pop_back();
    for (Value::Use* use : value->uses()) {
      Command* user = use->user();
      if (user == anchor) {
        // The anchor may read the given values themselves, since their definitions do not move.
        // Reading a result of a collected command is refused, because that command would end up
        // behind its reader.
        if (roots.contains(value)) continue;
        return util::InvalidArgumentErrorBuilder()
               << "Attempting to move a command behind one that reads its results: "
               << value->definition()->DebugStringShort() << " -> " << anchor->DebugStringShort();
      }
      // A user behind the anchor stays, and so do the users of its results.
      if (user->ordinal_ > anchor->ordinal_ || !seen.insert(user).second) continue;
      tree.push_back(user);
      for (int32_t i = 0; i < user->outputs().size(); ++i) {
        if (user->output(i) != nullptr) pending.push_back(user->output(i));
      }
    }
  }
  // The stack yields commands in search order; sorting puts producers ahead of their users again,
  // and the move keeps that order.
  std::sort(tree.begin(), tree.end(),
            [](Command* a, Command* b) { return a->ordinal_ < b->ordinal_; });
  return tree;
}

absl::Status Block::MoveUsageTreesAfterAndDirty(Command* anchor, absl::Span<Value* const> values) {
  ASSIGN_OR_RETURN(std::vector<Command*> tree, UsageTreesBefore(anchor, values));
  // Fixed before the moves: inserting each command ahead of the same position keeps their order,
  // so A, B, anchor, C becomes anchor, A, B, C.
  Command* position = CommandList::next(anchor);
  for (Command* command : tree) RETURN_IF_ERROR(MoveCommandBeforeAndDirty(position, command));
  if (!tree.empty()) ordinals_dirty_ = true;
  return absl::OkStatus();
}

absl::Status Block::MoveUsageTreeAfterAndDirty(Command* anchor, Value* value) {
  return MoveUsageTreesAfterAndDirty(anchor, absl::MakeConstSpan(&value, 1));
}

absl::Status Block::MoveUsageTreeAfter(Command* anchor, Value* value) {
  return MoveUsageTreesAfter(anchor, absl::MakeConstSpan(&value, 1));
}

absl::Status Block::MoveUsageTreesAfter(Command* anchor, absl::Span<Value* const> values) {
  RETURN_IF_ERROR(MoveUsageTreesAfterAndDirty(anchor, values));
  // The search renumbered the block, so a clear flag here means nothing moved. Otherwise A0, B1,
  // anchor2, C3 becomes anchor2, A3, B4, C5: ascending, though no longer dense.
  if (!ordinals_dirty_) return absl::OkStatus();
  // Only the anchor and what follows it changed places: numbering them
  // from the anchor's number on restores the order.
  RenumberCommandsInRange(anchor->ordinal_, anchor, nullptr);
  ordinals_dirty_ = false;
  return absl::OkStatus();
}

bool Block::AreValuesConnected(Value* a, Value* b) const {
  return AreValuesConnected(a, b, /*require_single_use=*/false);
}

// Walks back from b through identity commands, so a must be the upstream value; swapping the
// arguments can change the answer. The single-use condition looks at a alone, not at the values in
// between.
bool Block::AreValuesConnected(Value* a, Value* b, bool require_single_use) const {
  while (a != b) {
    Command* definition = b->definition();
    if (definition == nullptr || definition->type() != Command::Type::kIdentity) return false;
    b = definition->input(0);
  }
  return !require_single_use || a->uses().size() == 1;
}

bool Block::AreValuesTriviallyConnected(Value* a, Value* b) const {
  return AreValuesConnected(a, b, /*require_single_use=*/true);
}

// Searches backwards from the command through the producers of its inputs. The command that
// defines the value does not count as depending on it.
bool Block::HasDependency(Value* value, Command* command) const {
  Command* definition = value->definition();
  if (command == definition) return false;
  RenumberCommands();
  // Whether a command depends on the value does not depend on the path
  // that reached it, so each command is searched once.
  absl::flat_hash_set<Command*> visited;
  // Only commands between the definition and `command` are searched.
  size_t bound = commands_.size();
  // Only a size hint: definition at 4 and command at 9 give 6. The block size caps it, as ordinals
  // may have gaps.
  if (definition != nullptr && command->ordinal_ >= definition->ordinal_) {
    bound = std::min(bound, static_cast<size_t>(command->ordinal_ - definition->ordinal_) + 1);
  }
  visited.reserve(bound);
  std::vector<Command*> pending = {command};
  visited.insert(command);
  while (!pending.empty()) {
    Command* current = pending.back();
    pending.pop_back();
    // A command ahead of the definition cannot depend on its result. Without a definition there is
    // no such limit.
    if (definition != nullptr && current->ordinal_ < definition->ordinal_) continue;
    for (int32_t i = 0; i < current->inputs().size(); ++i) {
      Value* input = current->input(i);
      if (input == value) return true;
      Command* producer = input->definition();
      if (producer == nullptr || producer == definition) continue;
      if (visited.insert(producer).second) pending.push_back(producer);
    }
  }
  return false;
}

// Each set_input takes one use off old_value's list, which ends the loop, so the two values must
// differ. A command that reads old_value twice is handled once per use.
absl::Status Block::ReplaceValueUsage(Value* old_value, Value* new_value) {
  while (!old_value->uses().empty()) {
    Value::Use* use = old_value->uses().front();
    Command* user = use->user();
    // The distance from the command's first use is the input's index.
    const int32_t index = static_cast<int32_t>(use - user->inputs().use(0));
    user->set_input(index, new_value);
  }
  return absl::OkStatus();
}

// Appends the other block's commands in order and leaves that block empty. It must not be this
// block, or the loop would never run out of commands.
absl::Status Block::MergeFrom(Block* other) {
  while (!other->commands_.empty()) {
    Command* command = other->commands_.take(other->commands_.front());
    command->block_ = this;
    commands_.push_back(command);
  }
  // The moved commands still carry the other block's numbers.
  ordinals_dirty_ = true;
  deferred_buffers_ = std::move(other->deferred_buffers_);
  other->deferred_buffers_.clear();
  return absl::OkStatus();
}

// New buffers go at the end, so existing ones keep their index, by which Evaluate finds kept
// allocations.
absl::Status Block::AttachDeferredBuffers(std::vector<std::shared_ptr<DeferredBuffer>> buffers) {
  if (deferred_buffers_.empty()) {
    deferred_buffers_ = std::move(buffers);
  } else {
    deferred_buffers_.insert(deferred_buffers_.end(), buffers.begin(), buffers.end());
  }
  return absl::OkStatus();
}

absl::Status Block::Validate() {
  RenumberCommands();
  int32_t last_ordinal = -1;
  for (Command* command : commands_) {
    // Renumbering is skipped while the flag is clear, so this catches numbers that no longer match
    // the list.
    if (command->ordinal_ < last_ordinal) {
      return util::FailedPreconditionErrorBuilder()
             << "Command is out of order; last_ordinal=" << last_ordinal << " but command has "
             << command->ordinal_ << ":\n"
             << command->DebugStringLong();
    }
    for (int32_t i = 0; i < command->inputs().size(); ++i) {
      Value* input = command->input(i);
      Command* definition = input->definition();
      // Equality covers a command that reads its own result. An input without a definition fails
      // as well.
      if (definition == nullptr || definition->ordinal_ >= command->ordinal_) {
        return util::FailedPreconditionErrorBuilder()
               << "Command input is used before it is defined; input: "
               << input->DebugStringShort() << ", command:\n"
               << command->DebugStringLong();
      }
    }
    last_ordinal = command->ordinal_;
  }
  return absl::OkStatus();
}

absl::Status Block::Evaluate(EvaluationContext* context) const {
  context->resources->Add(absl::MakeConstSpan(deferred_buffers_));
  // Slot i belongs to deferred buffer i, so a kept vector must be reused only with the same
  // buffers in the same order. Null means fresh memory on every run.
  std::vector<std::shared_ptr<Buffer>>* kept = context->kept_allocations;
  if (kept != nullptr) kept->resize(deferred_buffers_.size());
  for (size_t i = 0; i < deferred_buffers_.size(); ++i) {
    const std::shared_ptr<DeferredBuffer>& buffer = deferred_buffers_[i];
    std::shared_ptr<Buffer> allocation = kept != nullptr ? (*kept)[i] : nullptr;
    if (allocation != nullptr) {
      // A kept allocation still holds the previous run's data, so it is zeroed before reuse.
      RETURN_IF_ERROR(allocation->Fill(0, kWholeBuffer, ScalarValue(DataType::kUint8, {})));
    } else {
      Allocator* allocator = buffer->allocated_buffer()->allocator();
      ASSIGN_OR_RETURN(allocation, allocator->Allocate(buffer->memory_type(), buffer->usage(),
                                                       buffer->byte_length()));
      // Only memory the host can zero is kept.
      if (kept != nullptr && AnyBitSet(allocation->memory_type(), MemoryType::kHostVisible) &&
          AllBitsSet(allocation->allowed_access(), MemoryAccess::kWrite) &&
          AnyBitSet(allocation->usage(), BufferUsage::kTransfer)) {
        (*kept)[i] = allocation;
      }
    }
    VLOG(2) << "Committing transient allocation for " << buffer->DebugString() << ": "
            << allocation->DebugString();
    RETURN_IF_ERROR(buffer->BindAllocation(std::move(allocation), 0, kWholeBuffer));
  }
  for (Command* command : commands_) {
    absl::Status status = command->Evaluate(context);
    if (!status.ok()) {
      // The first failure ends the run; the command's description is appended to its message, and
      // later commands do not run.
      return util::StatusBuilder(std::move(status))
                 .SetJoinStyle(util::StatusBuilder::MessageJoinStyle::APPEND)
             << "\n" << command->DebugStringLong();
    }
  }
  return absl::OkStatus();
}

std::string Block::DebugString() const {
  std::string text;
  TOLVAx_strings::OStringStream out(&text);
  out << "block" << id_ << ":\n";
  for (Command* command : commands_) out << command->DebugString();
  return text;
}

// Prints a dot for each command without side effects, so two of those and then a store give ".."
// and the store on its own line.
std::string Block::DebugStringShort() const {
  std::string text;
  TOLVAx_strings::OStringStream out(&text);
  out << "block" << id_ << ":";
  for (Command* command : commands_) {
    if (command->HasSideEffects()) {
      out << "\n  " << command->DebugStringShort();
    } else {
      out << ".";
    }
  }
  return text;
}

void Block::SerializeDebugJson(TOLVAx_strings::OStringStream* out) const {
  *out << "{\"commands\": [\n";
  bool first = true;
  for (Command* command : commands_) {
    if (!first) *out << ",\n";
    first = false;
    command->SerializeDebugJson(out);
  }
  *out << "]}";
}

}  // namespace inference
}  // namespace device
}  // namespace vantor
