// Command: the base of every command kind of the IR. A command sits in one
// block, reads its input values through use slots, defines its output
// values, carries a requested placement and, once placed, the queue it runs
// on. Kinds are made only by their static Append functions, which go through
// Block::AppendCommand.
//
//   ASSIGN_OR_RETURN(IdentityCommand* copy, IdentityCommand::Append(block, value));
//   copy->DebugStringShort();   // "(    ) %v4.f32 = identity(%v3.f32)"
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_IR_COMMAND_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_IR_COMMAND_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "base/memory/arena.h"
#include "strings/numbers/ostringstream.h"
#include "vantor/device/base/intrusive_list.h"
#include "vantor/device/base/ref_ptr.h"
#include "vantor/device/inference/buffers/buffer.h"
#include "vantor/device/inference/driver/device_placement.h"
#include "vantor/device/inference/driver/device_queue.h"
#include "vantor/device/inference/ir/value.h"
#include "vantor/device/inference/sync/event.h"
#include "vantor/device/inference/sync/resource_set.h"

namespace vantor {
namespace device {
namespace inference {

class Block;

// The state of one evaluation.
struct EvaluationContext {
  // Keeps every buffer the evaluated commands use alive until the
  // evaluation's fence is signalled.
  ResourceSet* resources = nullptr;
  // When set, the allocations the block's transient buffers had at its
  // last evaluation, in the block's order: each is zeroed, as a new one
  // would be, and bound again rather than allocated; missing ones are
  // allocated and added when the host can zero them.
  std::vector<std::shared_ptr<Buffer>>* kept_allocations = nullptr;
  // The fresh events this evaluation signals and waits on in place of the
  // block's per-evaluation marks, made on first use.
  absl::flat_hash_map<const Event*, ref_ptr<Event>> evaluation_events;

  // `event` itself when it is shared; for a per-evaluation mark, the fresh
  // event standing for it in this evaluation, kept alive in `resources`.
  Event* EventFor(const ref_ptr<Event>& event);
};

// Link 0: the block's command list; link 1: a pass's private work list.
class Command : public IntrusiveListLinks<Command, 2> {
 public:
  enum class Type : int32_t {
    kLoad = 0,
    kStore = 1,
    kDiscard = 2,
    kConstant = 3,
    kIdentity = 4,
    kBitcast = 5,
    kCast = 6,
    kReshape = 7,
    kGather = 8,
    kScatterUpdate = 9,
    kConcat = 10,
    kSplit = 11,
    kStack = 12,
    kUnstack = 13,
    kDispatch = 14,
    kPrint = 15,
    kSignalEvents = 16,
    kWaitEvents = 17,
  };

  class InputList {
   public:
    InputList(UnsafeArena* arena, int32_t count, Command* user);
    int32_t size() const { return count_; }
    Value* operator[](int32_t index) const { return uses_[index].value(); }
    Value::Use* use(int32_t index) const { return &uses_[index]; }
    // Binds slot `index` to `value`, moving it to the end of `value`'s uses
    // unless it already reads `value`.
    void AssignUse(Command* user, int32_t index, Value* value);
    void Free(UnsafeArena* arena);

   private:
    int32_t count_;
    Value::Use* uses_;
  };

  class OutputList {
   public:
    OutputList(UnsafeArena* arena, int32_t count);
    int32_t size() const { return count_; }
    Value* operator[](int32_t index) const { return values_[index]; }
    void AssignDefinition(Command* command, int32_t index, Value* value);
    void Free(UnsafeArena* arena);

   private:
    int32_t count_;
    Value** values_;
  };

  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;
  virtual ~Command();

  static absl::string_view TypeToString(Type type);

  Block* block() const { return block_; }
  UnsafeArena* arena() const;
  int32_t ordinal() const { return ordinal_; }
  Type type() const { return type_; }
  const InputList& inputs() const { return inputs_; }
  const OutputList& outputs() const { return outputs_; }
  Value* input(int32_t index) const { return inputs_[index]; }
  Value* output(int32_t index) const { return outputs_[index]; }
  const DevicePlacement& placement() const { return placement_; }
  void set_placement(DevicePlacement placement) { placement_ = std::move(placement); }
  DeviceQueue* device_queue() const { return device_queue_; }
  void set_device_queue(DeviceQueue* queue) { device_queue_ = queue; }

  void set_input(int32_t index, Value* value) { inputs_.AssignUse(this, index, value); }
  void set_output(int32_t index, Value* value) { outputs_.AssignDefinition(this, index, value); }

  void CaptureStackTrace() {}

  // The usage the command needs of its inputs' buffers.
  virtual BufferUsage buffer_usage() const { return BufferUsage::kTransfer; }
  virtual bool HasSideEffects() const { return true; }

  std::string DebugString() const { return DebugStringLong(); }
  std::string DebugStringShort() const;
  std::string DebugStringLong() const;
  void SerializeDebugJson(TOLVAx_strings::OStringStream* out) const;

  // Checks the placement, skips a command without side effects, keeps the
  // used resources alive in the context and issues the work on the queue.
  absl::Status Evaluate(EvaluationContext* context) const;

 protected:
  Command(Block* block, int32_t ordinal, Type type, int32_t input_count, int32_t output_count);

  virtual void AppendDebugStringAttribs(TOLVAx_strings::OStringStream* out) const {}
  virtual void AppendDebugStringInputs(TOLVAx_strings::OStringStream* out) const;
  virtual void AppendDebugStringInputName(int32_t index,
                                          TOLVAx_strings::OStringStream* out) const;
  virtual void AppendDebugStringOutputName(int32_t index,
                                           TOLVAx_strings::OStringStream* out) const;
  virtual void AppendDebugStringDetails(TOLVAx_strings::OStringStream* out) const;
  virtual void SerializeDebugJsonFields(TOLVAx_strings::OStringStream* out) const;
  virtual absl::Status AddUsedResources(ResourceSet* resources) const;
  virtual absl::Status Evaluate(DeviceQueue* queue) const = 0;
  // Issues the work on `queue`; kinds whose work depends on the evaluation
  // (its fresh events) override it.
  virtual absl::Status EvaluateOn(DeviceQueue* queue, EvaluationContext* context) const {
    return Evaluate(queue);
  }

 private:
  friend class Block;

  Block* block_;
  int32_t ordinal_;
  Type type_;
  InputList inputs_;
  OutputList outputs_;
  DevicePlacement placement_;
  DeviceQueue* device_queue_ = nullptr;
};

// Joins commands by their short debug text.
struct CommandFormatter {
  void operator()(std::string* out, Command* command) const;
};

// A value's buffer for evaluation, or FailedPrecondition when the value has
// not been given one.
absl::StatusOr<Buffer*> EvaluationBuffer(const Value* value);

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_IR_COMMAND_H_
