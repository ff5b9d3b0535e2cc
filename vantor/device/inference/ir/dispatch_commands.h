// The command kinds that do more than move bytes: dispatch runs a variant
// of a loaded executable on a device queue, print writes a value to
// standard error for debugging, and signal_events and wait_events order the
// work of two queues through events. A dispatch places itself on the queue
// of its executable's driver when it is appended.
//
//   ASSIGN_OR_RETURN(DispatchCommand* step,
//                    DispatchCommand::Append(block, set, nullptr, inputs, DevicePlacement{}));
//   step->variant_index();   // the variant whose stride the inputs match
//   ASSIGN_OR_RETURN(PrintCommand* print,
//                    PrintCommand::Append(block, kPrintMessage | kPrintValue, "x:", value));
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_IR_DISPATCH_COMMANDS_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_IR_DISPATCH_COMMANDS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/time/time.h"
#include "absl/types/span.h"
#include "vantor/device/base/ref_ptr.h"
#include "vantor/device/inference/driver/device_executable_set.h"
#include "vantor/device/inference/driver/device_placement.h"
#include "vantor/device/inference/sync/event.h"
#include "vantor/device/inference/ir/block.h"
#include "vantor/device/inference/ir/command.h"
#include "vantor/device/inference/ir/data_movement_commands.h"
#include "vantor/device/inference/ir/value.h"

namespace vantor {
namespace device {
namespace inference {

// Bit flags: the message, the value's header (with kPrintMessage also its
// dequantised elements), and with both the raw elements of a quantised
// value.
using PrintDisplayMode = int32_t;
inline constexpr PrintDisplayMode kPrintMessage = 1;
inline constexpr PrintDisplayMode kPrintValue = 2;
inline constexpr PrintDisplayMode kPrintRawQuantized = 4;

// Runs one variant of the set's executable with the inputs in the set's
// input order; one output per output edge.
class DispatchCommand final : public Command {
 public:
  // `predicate` may be null; otherwise it must be a constant true value,
  // which is dropped (and its constant erased when nothing else reads it).
  static absl::StatusOr<DispatchCommand*> Append(
      Block* block, std::shared_ptr<DeviceExecutableSet> executable_set, Value* predicate,
      absl::Span<Value* const> inputs, const DevicePlacement& placement);

  // The variant of `executable` that a dispatch of inputs with `input_attrs`
  // (in the set's input order) runs. Each strided input, in edge order, asks
  // for the first variant whose extent along its stride axis equals its own,
  // else the first whose extent goes once into its own; the first input that
  // finds one chooses. When none does, variant 0 runs unchosen.
  struct VariantChoice {
    int32_t index = 0;
    bool chosen = false;
  };
  static absl::StatusOr<VariantChoice> ChooseVariant(const DeviceExecutable& executable,
                                                     const ExecutableEdgeMap& edge_map,
                                                     absl::Span<const TensorAttr> input_attrs);

  const std::shared_ptr<DeviceExecutableSet>& executable_set() const { return executable_set_; }
  // A predicated dispatch reads its predicate as the last input. Nothing
  // appends one; the flag is data for the debug texts and evaluation.
  bool is_predicated() const { return is_predicated_; }
  void set_predicated(bool predicated) { is_predicated_ = predicated; }
  int32_t variant_index() const { return variant_index_; }

  BufferUsage buffer_usage() const override { return BufferUsage::kDispatch; }
  bool HasSideEffects() const override { return true; }

 protected:
  void AppendDebugStringAttribs(TOLVAx_strings::OStringStream* out) const override;
  void AppendDebugStringInputs(TOLVAx_strings::OStringStream* out) const override;
  void AppendDebugStringInputName(int32_t index, TOLVAx_strings::OStringStream* out) const override;
  void AppendDebugStringOutputName(int32_t index,
                                   TOLVAx_strings::OStringStream* out) const override;
  void SerializeDebugJsonFields(TOLVAx_strings::OStringStream* out) const override;
  absl::Status AddUsedResources(ResourceSet* resources) const override;
  absl::Status Evaluate(DeviceQueue* queue) const override;

  VANTOR_IR_COMMAND_CONSTRUCTOR(DispatchCommand, Type::kDispatch)
  std::shared_ptr<DeviceExecutableSet> executable_set_;
  bool is_predicated_ = false;
  int32_t variant_index_ = 0;
};

// Writes the message and the value to standard error once the queue's
// earlier work is done; output 0 holds the same data.
class PrintCommand final : public Command {
 public:
  static absl::StatusOr<PrintCommand*> Append(Block* block, PrintDisplayMode mode,
                                              std::string message, Value* value);
  PrintDisplayMode mode() const { return mode_; }
  const std::string& message() const { return message_; }

  BufferUsage buffer_usage() const override {
    return BufferUsage::kTransfer | BufferUsage::kMapping;
  }
  bool HasSideEffects() const override { return true; }

 protected:
  void SerializeDebugJsonFields(TOLVAx_strings::OStringStream* out) const override;
  absl::Status Evaluate(DeviceQueue* queue) const override;

  VANTOR_IR_COMMAND_CONSTRUCTOR(PrintCommand, Type::kPrint)
  PrintDisplayMode mode_ = kPrintMessage | kPrintValue;
  std::string message_;
};

// The events of signal_events and wait_events, with their debug texts.
class EventsCommand : public Command {
 public:
  const std::vector<ref_ptr<Event>>& events() const { return events_; }
  void set_events(std::vector<ref_ptr<Event>> events) { events_ = std::move(events); }
  bool HasSideEffects() const override { return true; }

 protected:
  using Command::Command;
  void AppendDebugStringInputs(TOLVAx_strings::OStringStream* out) const override;
  void AppendDebugStringDetails(TOLVAx_strings::OStringStream* out) const override;
  void SerializeDebugJsonFields(TOLVAx_strings::OStringStream* out) const override;
  absl::Status AddUsedResources(ResourceSet* resources) const override;
  // On the events themselves: a per-evaluation mark refuses to bind.
  absl::Status Evaluate(DeviceQueue* queue) const final;
  // On the events this evaluation uses in place of the marks.
  absl::Status EvaluateOn(DeviceQueue* queue, EvaluationContext* context) const final;
  virtual absl::Status IssueEvents(DeviceQueue* queue, absl::Span<Event* const> events) const = 0;

  std::vector<ref_ptr<Event>> events_;
};

// Signals every event in order on its queue.
class SignalEventsCommand final : public EventsCommand {
 public:
  static absl::StatusOr<SignalEventsCommand*> Append(Block* block,
                                                     std::vector<ref_ptr<Event>> events);

 protected:
  absl::Status IssueEvents(DeviceQueue* queue, absl::Span<Event* const> events) const override;

  VANTOR_IR_DERIVED_COMMAND_CONSTRUCTOR(SignalEventsCommand, EventsCommand, Type::kSignalEvents)
};

// Waits for every event in order, each up to the timeout from when its wait
// begins.
class WaitEventsCommand final : public EventsCommand {
 public:
  static absl::StatusOr<WaitEventsCommand*> Append(Block* block,
                                                   std::vector<ref_ptr<Event>> events,
                                                   absl::Duration timeout);
  absl::Duration timeout() const { return timeout_; }

 protected:
  absl::Status IssueEvents(DeviceQueue* queue, absl::Span<Event* const> events) const override;

  VANTOR_IR_DERIVED_COMMAND_CONSTRUCTOR(WaitEventsCommand, EventsCommand, Type::kWaitEvents)
  absl::Duration timeout_ = absl::InfiniteDuration();
};

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_IR_DISPATCH_COMMANDS_H_
