// Block: an ordered list of commands on values, with order numbers that
// make "does a come before b" an integer comparison, and the deferred
// buffers that must be bound to memory before the commands run. Commands,
// their use arrays and their values live in the block's arena.
//
//   Block block(&arena, &values, 0);
//   ASSIGN_OR_RETURN(LoadCommand* load, LoadCommand::Append(&block, attr, buffer, 0));
//   RETURN_IF_ERROR(block.Validate());
//   RETURN_IF_ERROR(block.Evaluate(&context));
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_IR_BLOCK_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_IR_BLOCK_H_

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/types/span.h"
#include "base/memory/arena.h"
#include "strings/numbers/ostringstream.h"
#include "vantor/device/base/intrusive_list.h"
#include "vantor/device/inference/buffers/deferred_buffer.h"
#include "vantor/device/inference/ir/command.h"
#include "vantor/device/inference/ir/value.h"

namespace vantor {
namespace device {
namespace inference {

class Block {
 public:
  using CommandList = IntrusiveList<Command, 0>;

  Block(UnsafeArena* arena, ValueAllocator* value_allocator, int32_t id)
      : arena_(arena), value_allocator_(value_allocator), id_(id) {}
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block();

  UnsafeArena* arena() const { return arena_; }
  ValueAllocator* value_allocator() const { return value_allocator_; }
  int32_t id() const { return id_; }
  int32_t next_ordinal() const { return next_ordinal_; }
  bool ordinals_dirty() const { return ordinals_dirty_; }
  const CommandList& commands() const { return commands_; }
  const std::vector<std::shared_ptr<DeferredBuffer>>& deferred_buffers() const {
    return deferred_buffers_;
  }

  // Makes a command of kind T at the end of the block. Kinds call it from
  // their Append functions; T befriends Block for its constructor.
  template <typename T>
  absl::StatusOr<T*> AppendCommand(int32_t input_count, int32_t output_count) {
    void* memory = arena_->GetMemory(sizeof(T), alignof(T));
    T* command = new (memory) T(this, next_ordinal_++, input_count, output_count);
    commands_.push_back(command);
    return command;
  }

  // 0 for the same command, else -1 when a comes first and 1 otherwise.
  int32_t CompareCommandOrder(Command* a, Command* b) const;
  void RenumberCommands() const;
  // Numbers first..last (head..end for nulls) from `start`, then the
  // commands after `last` whose numbers no longer exceed their predecessor's.
  // next_ordinal rises past every number given, so later appends stay in
  // order.
  void RenumberCommandsInRange(int32_t start, Command* first, Command* last);

  absl::Status MoveCommandBeforeAndDirty(Command* position, Command* command);
  absl::Status MoveCommandBefore(Command* position, Command* command);
  absl::Status MoveCommandAfter(Command* anchor, Command* command);
  absl::Status ReplaceCommand(Command* old_command, Command* new_command);
  absl::Status EraseCommand(Command* command);
  absl::Status EraseCommandIfUnused(Command* command);
  // The commands that read `values`, directly or through their results,
  // and stand before `anchor`, in block order: what the moves below take.
  // InvalidArgument when `anchor` reads a result of one of them, as it could
  // no longer follow it.
  absl::StatusOr<std::vector<Command*>> UsageTreesBefore(Command* anchor,
                                                         absl::Span<Value* const> values) const;
  // Moves UsageTreesBefore(anchor, values) to just behind `anchor`, in the
  // order they stood: each still follows what it reads, and their accesses
  // of memory keep their order among themselves. The AndDirty form leaves
  // the order numbers stale (the block marked dirty); the others renumber
  // from `anchor` on.
  absl::Status MoveUsageTreeAfterAndDirty(Command* anchor, Value* value);
  absl::Status MoveUsageTreeAfter(Command* anchor, Value* value);
  absl::Status MoveUsageTreesAfter(Command* anchor, absl::Span<Value* const> values);

  bool AreValuesConnected(Value* a, Value* b) const;
  bool AreValuesConnected(Value* a, Value* b, bool require_single_use) const;
  bool AreValuesTriviallyConnected(Value* a, Value* b) const;
  // Whether `command` reads `value` directly or through a chain of inputs.
  bool HasDependency(Value* value, Command* command) const;

  absl::Status ReplaceValueUsage(Value* old_value, Value* new_value);
  absl::Status MergeFrom(Block* other);
  absl::Status AttachDeferredBuffers(std::vector<std::shared_ptr<DeferredBuffer>> buffers);

  absl::Status Validate();
  absl::Status Evaluate(EvaluationContext* context) const;

  std::string DebugString() const;
  std::string DebugStringShort() const;
  void SerializeDebugJson(TOLVAx_strings::OStringStream* out) const;

 private:
  void DestroyCommand(Command* command);
  absl::Status MoveUsageTreesAfterAndDirty(Command* anchor, absl::Span<Value* const> values);

  UnsafeArena* arena_;
  ValueAllocator* value_allocator_;
  int32_t id_;
  // Renumbering is lazy and happens inside const queries.
  mutable int32_t next_ordinal_ = 0;
  mutable bool ordinals_dirty_ = false;
  CommandList commands_;
  std::vector<std::shared_ptr<DeferredBuffer>> deferred_buffers_;
};

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_IR_BLOCK_H_
