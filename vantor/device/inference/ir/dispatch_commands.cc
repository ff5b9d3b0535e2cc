/*
 * Builds and evaluates the commands that run an executable, print a value, and signal or wait for
 * events. A dispatch is settled at Append: the placement selects the executable, the input shapes
 * select one of its variants, and the outputs are allocated with that variant's attributes.
 * Evaluate then looks the executable up again, gathers the buffers bound to the values and sends a
 * single request to the queue. Printing synchronizes the queue before the host reads the value,
 * then passes the value on to its output. The event commands share a base that holds the event
 * list and leaves the signalling or waiting to IssueEvents.
 */
#include "vantor/device/inference/ir/dispatch_commands.h"

#include <iostream>
#include <utility>

#include "util/status/status_builder.h"
#include "util/status/status_macros.h"
#include "vantor/device/inference/driver/device_driver.h"
#include "vantor/device/inference/types/flatbuffer_util.h"
#include "vantor/device/inference/buffers/tensor_util.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

// Element summaries stop after this many elements.
constexpr uint64_t kPrintElementLimit = 1048576;

// An index outside the edge list gives an empty name instead of an error, which suits debug text.
// The result is a view, so it must not be kept beyond the executable's definition.
absl::string_view EdgeName(const std::vector<ExecutableEdge>& edges, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= edges.size()) return "";
  return StringViewOf(edges[index].def->name());
}

// Puts a backslash before each quote and backslash, so that a message cannot end its JSON string
// early: say "hi" becomes say \"hi\".
std::string EscapeQuotes(absl::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace

// Goes through the stride inputs in the edge map's order and returns at the first one for which
// some variant fits; later stride inputs are then not consulted. The choice rests on a single
// axis, so Append still has to check the inputs against the chosen variant.
absl::StatusOr<DispatchCommand::VariantChoice> DispatchCommand::ChooseVariant(
    const DeviceExecutable& executable, const ExecutableEdgeMap& edge_map,
    absl::Span<const TensorAttr> input_attrs) {
  const auto& variants = executable.variants();
  for (const auto& [stride_input, axis] : edge_map.input_stride_axes) {
    // The lambda below captures this copy, since a structured binding cannot be captured before
    // C++20.
    const int32_t input = stride_input;
    // The cast also turns a negative index into a huge one, so it is skipped as well.
    if (static_cast<size_t>(input) >= input_attrs.size()) continue;
    const Shape& shape = input_attrs[input].shape;
    ASSIGN_OR_RETURN(const int resolved, shape.ResolveAxis(axis));
    // A shape without this axis counts as extent 1. The lambda treats variants the same way, so
    // both sides compare alike.
    const int64_t extent = resolved < shape.rank() ? shape[resolved] : 1;
    auto variant_extent = [&](size_t v) -> int64_t {
      const Shape& variant_shape = variants[v].input_attrs[input].shape;
      return resolved < variant_shape.rank() ? variant_shape[resolved] : 1;
    };
    // An exact extent first: a batch of three must not run a variant of
    // two, which the quotient alone would pick.
    for (size_t v = 0; v < variants.size(); ++v) {
      if (variant_extent(v) == extent) return VariantChoice{static_cast<int32_t>(v), true};
    }
    for (size_t v = 0; v < variants.size(); ++v) {
      const int64_t stride = variant_extent(v);
      // Integer division gives 1 when stride <= extent < 2 * stride. With no exact variant, extent
      // 3 takes a variant of 2 (3 / 2 = 1), but extent 4 does not (4 / 2 = 2). A zero stride is
      // passed over to avoid dividing by it, and the first fit in variant order wins.
      if (stride != 0 && extent / stride == 1) {
        return VariantChoice{static_cast<int32_t>(v), true};
      }
    }
  }
  // Reached when there are no usable stride inputs or no variant fits; Append then works with the
  // index of a default choice.
  return VariantChoice();
}

// Placement, input count, variant and predicate are checked before AppendCommand, so a refusal by
// one of these checks adds no dispatch to the block.
absl::StatusOr<DispatchCommand*> DispatchCommand::Append(
    Block* block, std::shared_ptr<DeviceExecutableSet> executable_set, Value* predicate,
    absl::Span<Value* const> inputs, const DevicePlacement& placement) {
  ASSIGN_OR_RETURN(DeviceExecutable * executable, executable_set->Find(placement));
  ASSIGN_OR_RETURN(DeviceQueue * queue, executable->driver()->ResolvePlacement(placement));
  const auto& input_edges = executable_set->inputs();
  // Must come before the compatibility loop, which indexes the variant's attributes and the edge
  // names by input position.
  if (inputs.size() != input_edges.size()) {
    return util::InvalidArgumentErrorBuilder()
           << "Executable requires " << input_edges.size() << " inputs but only "
           << inputs.size() << " were provided";
  }
  std::vector<TensorAttr> input_attrs;
  input_attrs.reserve(inputs.size());
  for (Value* input : inputs) input_attrs.push_back(input->attr());
  ASSIGN_OR_RETURN(const VariantChoice choice,
                   ChooseVariant(*executable, executable_set->edge_map(), input_attrs));
  const int32_t variant_index = choice.index;
  const DeviceExecutable::Variant& variant = executable->variants()[variant_index];
  for (size_t i = 0; i < inputs.size(); ++i) {
    absl::Status compatible = CheckTensorCompatibility(inputs[i]->attr(), variant.input_attrs[i]);
    if (!compatible.ok()) {
      return util::StatusBuilder(std::move(compatible))
             << "Input " << EdgeName(input_edges, static_cast<int32_t>(i))
             << " attributes do not match the expectations of the executable";
    }
  }
  if (predicate != nullptr) {
    // A constant true predicate changes nothing, so it is accepted and dropped: it does not become
    // an input of the command. Other predicates are refused.
    if (!predicate->is_constant_true()) {
      return util::InvalidArgumentErrorBuilder()
             << "Executable set " << StringViewOf(executable->executable_def()->name())
             << " does not support predication but a non-constant predicate value was "
                "specified during dispatch";
    }
    Command* definition = predicate->definition();
    // The dropped predicate's defining command would be left without a purpose, so it is erased,
    // provided that no command uses the value and the definition is in this block. A definition in
    // another block is left alone.
    if (predicate->uses().empty() && definition != nullptr && definition->block() == block) {
      RETURN_IF_ERROR(block->EraseCommand(definition));
    }
  }
  const int32_t output_count = static_cast<int32_t>(executable_set->outputs().size());
  ASSIGN_OR_RETURN(DispatchCommand * command,
                   block->AppendCommand<DispatchCommand>(static_cast<int32_t>(inputs.size()),
                                                         output_count));
  for (size_t i = 0; i < inputs.size(); ++i) command->set_input(static_cast<int32_t>(i), inputs[i]);
  for (int32_t j = 0; j < output_count; ++j) {
    const TensorAttr& attr = variant.output_attrs[j];
    if (choice.chosen) {
      // Applies just when a stride axis selected the variant. The resolved axis itself is
      // discarded; the call serves to reject an axis that the output shape does not have. The
      // output keeps the variant's own shape and is not scaled to the input's extent.
      if (std::optional<int32_t> axis = executable_set->edge_map().GetOutputDispatchStrideAxis(j)) {
        RETURN_IF_ERROR(attr.shape.ResolveAxis(*axis).status());
      }
    }
    ASSIGN_OR_RETURN(Value * output, block->value_allocator()->Allocate(attr));
    command->set_output(j, output);
  }
  command->set_placement(placement);
  command->set_device_queue(queue);
  // Moved only now, because the loop above still reads the edge map through executable_set. From
  // here on the command shares ownership of the set.
  command->executable_set_ = std::move(executable_set);
  command->is_predicated_ = false;
  command->variant_index_ = variant_index;
  return command;
}

void DispatchCommand::AppendDebugStringAttribs(TOLVAx_strings::OStringStream* out) const {
  if (is_predicated_) *out << "_pred";
}

void DispatchCommand::AppendDebugStringInputs(TOLVAx_strings::OStringStream* out) const {
  *out << executable_set_->name() << "." << variant_index_ << ", ";
  Command::AppendDebugStringInputs(out);
}

void DispatchCommand::AppendDebugStringInputName(int32_t index,
                                                 TOLVAx_strings::OStringStream* out) const {
  // A predicate is the last input, after the data inputs, and has no edge to take a name from.
  if (is_predicated_ && index == inputs().size() - 1) {
    *out << "_pred";
    return;
  }
  *out << EdgeName(executable_set_->inputs(), index);
}

void DispatchCommand::AppendDebugStringOutputName(int32_t index,
                                                  TOLVAx_strings::OStringStream* out) const {
  *out << EdgeName(executable_set_->outputs(), index);
}

void DispatchCommand::SerializeDebugJsonFields(TOLVAx_strings::OStringStream* out) const {
  // Each field ends with a comma and a space, so that a further field can follow directly; a new
  // field must keep to this.
  Command::SerializeDebugJsonFields(out);
  *out << "\"isPredicated\": " << (is_predicated_ ? "true" : "false") << ", ";
  *out << "\"executableSet\": ";
  executable_set_->SerializeDebugJson(out);
  *out << ", ";
}

absl::Status DispatchCommand::AddUsedResources(ResourceSet* resources) const {
  RETURN_IF_ERROR(Command::AddUsedResources(resources));
  // Passed as a shared_ptr, so the resource set can share ownership of the executables besides the
  // command.
  resources->Add(std::shared_ptr<Resource>(executable_set_));
  return absl::OkStatus();
}

// Bindings are built in the order of the inputs and outputs, which is the order of the
// executable's edges. A value whose buffer cannot be obtained returns its error before anything
// reaches the queue.
absl::Status DispatchCommand::Evaluate(DeviceQueue* queue) const {
  ASSIGN_OR_RETURN(DeviceExecutable * executable, executable_set_->Find(placement()));
  // A predicate is bound separately below, so it is left out of the data inputs: three inputs with
  // a predicate give two bindings.
  const int32_t data_inputs = inputs().size() - (is_predicated_ ? 1 : 0);
  std::vector<BufferBinding> input_bindings;
  input_bindings.reserve(data_inputs);
  for (int32_t i = 0; i < data_inputs; ++i) {
    ASSIGN_OR_RETURN(Buffer * buffer, EvaluationBuffer(input(i)));
    input_bindings.push_back({buffer, input(i)->attr()});
  }
  std::vector<BufferBinding> output_bindings;
  output_bindings.reserve(outputs().size());
  for (int32_t j = 0; j < outputs().size(); ++j) {
    ASSIGN_OR_RETURN(Buffer * buffer, EvaluationBuffer(output(j)));
    output_bindings.push_back({buffer, output(j)->attr()});
  }
  DeviceQueue::DispatchRequest request;
  request.executable = executable;
  request.variant_index = variant_index_;
  if (is_predicated_) {
    Value* predicate = input(inputs().size() - 1);
    ASSIGN_OR_RETURN(Buffer * buffer, EvaluationBuffer(predicate));
    request.predication_buffer = {buffer, predicate->attr()};
  }
  request.input_buffers = input_bindings;
  request.output_buffers = output_bindings;
  return queue->Dispatch(request);
}

// The output gets the attributes of the input, so the command can stand between a value and its
// users, who read output 0. Allocating first means that a failed allocation adds no command.
absl::StatusOr<PrintCommand*> PrintCommand::Append(Block* block, PrintDisplayMode mode,
                                                   std::string message, Value* value) {
  ASSIGN_OR_RETURN(Value * output, block->value_allocator()->Allocate(value->attr()));
  ASSIGN_OR_RETURN(PrintCommand * command, block->AppendCommand<PrintCommand>(1, 1));
  command->set_input(0, value);
  command->set_output(0, output);
  command->mode_ = mode;
  command->message_ = std::move(message);
  return command;
}

void PrintCommand::SerializeDebugJsonFields(TOLVAx_strings::OStringStream* out) const {
  Command::SerializeDebugJsonFields(out);
  *out << "\"printDisplayMode\": " << mode_ << ", ";
  *out << "\"message\": \"" << EscapeQuotes(message_) << "\", ";
}

absl::Status PrintCommand::Evaluate(DeviceQueue* queue) const {
  // Work queued earlier may still be writing the value, so the host must wait for it before
  // reading the buffer below.
  RETURN_IF_ERROR(queue->Synchronize("PrintCommand"));
  const bool message = (mode_ & kPrintMessage) != 0;
  const TensorAttr& attr = input(0)->attr();
  ASSIGN_OR_RETURN(Buffer * source, EvaluationBuffer(input(0)));
  if ((mode_ & kPrintValue) == 0) {
    // An empty message prints nothing, not even the newline.
    if (message && !message_.empty()) std::cerr << message_ << "\n" << std::flush;
  } else {
    if (message && !message_.empty()) std::cerr << message_ << " ";
    std::cerr << DataTypeString(attr.data_type) << " " << attr.shape.DebugString() << " "
              << attr.quantization.DebugString() << "\n"
              << std::flush;
    if (message) {
      std::cerr << SummarizeDequantizedBuffer(attr, source, kPrintElementLimit) << "\n"
                << std::flush;
      // The summary above shows dequantized values; this adds the stored ones. With a scale of 0.0
      // it is skipped even if the raw flag is set.
      if ((mode_ & kPrintRawQuantized) != 0 && attr.quantization.scale != 0.0) {
        std::cerr << SummarizeBuffer(attr.data_type, attr.shape, source, kPrintElementLimit)
                  << "\n"
                  << std::flush;
      }
    }
  }
  // When both values share the same memory there is nothing to copy, and the value is already in
  // place for the output's users.
  if (Value::AreBuffersIdentical(input(0), output(0))) return absl::OkStatus();
  ASSIGN_OR_RETURN(Buffer * target, EvaluationBuffer(output(0)));
  // The source's whole length is copied, which relies on the output having been allocated with the
  // same attributes.
  return queue->CopyBuffer(source, 0, target, 0, source->byte_length());
}

void EventsCommand::AppendDebugStringInputs(TOLVAx_strings::OStringStream* out) const {
  Command::AppendDebugStringInputs(out);
  for (const ref_ptr<Event>& event : events_) *out << ", " << event->DebugString();
}

void EventsCommand::AppendDebugStringDetails(TOLVAx_strings::OStringStream* out) const {
  Command::AppendDebugStringDetails(out);
  for (const ref_ptr<Event>& event : events_) *out << "  event: " << event->DebugString() << "\n";
}

void EventsCommand::SerializeDebugJsonFields(TOLVAx_strings::OStringStream* out) const {
  Command::SerializeDebugJsonFields(out);
  *out << "\"events\": [";
  for (size_t i = 0; i < events_.size(); ++i) {
    // The separator goes before each event but the first, so the array has no trailing comma.
    if (i > 0) *out << ", ";
    events_[i]->SerializeDebugJson(out);
  }
  *out << "], ";
}

absl::Status EventsCommand::AddUsedResources(ResourceSet* resources) const {
  RETURN_IF_ERROR(Command::AddUsedResources(resources));
  // Each event is added as a new counted reference of its base type, so the resource set can hold
  // it independently of this command.
  for (const ref_ptr<Event>& event : events_) resources->Add(ref_ptr<WaitableObject>(event));
  return absl::OkStatus();
}

// Uses the events given at Append. The raw pointers stay valid during the call because events_
// holds the references.
absl::Status EventsCommand::Evaluate(DeviceQueue* queue) const {
  std::vector<Event*> events;
  for (const ref_ptr<Event>& event : events_) events.push_back(event.get());
  return IssueEvents(queue, events);
}

// Works like Evaluate, but lets the context supply the event to use in place of each recorded one.
// Order and count stay the same, and events_ is not changed.
absl::Status EventsCommand::EvaluateOn(DeviceQueue* queue, EvaluationContext* context) const {
  std::vector<Event*> events;
  for (const ref_ptr<Event>& event : events_) events.push_back(context->EventFor(event));
  return IssueEvents(queue, events);
}

absl::StatusOr<SignalEventsCommand*> SignalEventsCommand::Append(
    Block* block, std::vector<ref_ptr<Event>> events) {
  // No inputs and no outputs: the command affects other work through its events alone.
  ASSIGN_OR_RETURN(SignalEventsCommand * command, block->AppendCommand<SignalEventsCommand>(0, 0));
  command->events_ = std::move(events);
  return command;
}

absl::Status SignalEventsCommand::IssueEvents(DeviceQueue* queue,
                                              absl::Span<Event* const> events) const {
  // Signals in list order and returns at the first failure, so events before the failing one stay
  // signalled and later ones are not reached.
  for (Event* event : events) RETURN_IF_ERROR(queue->SignalEvent(event));
  return absl::OkStatus();
}

absl::StatusOr<WaitEventsCommand*> WaitEventsCommand::Append(Block* block,
                                                             std::vector<ref_ptr<Event>> events,
                                                             absl::Duration timeout) {
  ASSIGN_OR_RETURN(WaitEventsCommand * command, block->AppendCommand<WaitEventsCommand>(0, 0));
  command->events_ = std::move(events);
  // Kept as a duration, because the deadline has to count from evaluation and not from the time
  // the block was built.
  command->timeout_ = timeout;
  return command;
}

absl::Status WaitEventsCommand::IssueEvents(DeviceQueue* queue,
                                            absl::Span<Event* const> events) const {
  // The clock is read anew for each event, so the timeout applies per event and not to the list.
  // With a timeout of 2 s, an event reached 1 s after the first gets a deadline 3 s after the
  // start. An infinite duration gives an infinite deadline, as absl time arithmetic saturates.
  for (Event* event : events) RETURN_IF_ERROR(queue->WaitEvent(event, absl::Now() + timeout_));
  return absl::OkStatus();
}

}  // namespace inference
}  // namespace device
}  // namespace vantor
