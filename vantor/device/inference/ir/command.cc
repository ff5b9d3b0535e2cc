/*
 * Keeps the links between commands and values consistent, renders commands as text and JSON, and
 * runs a placed command. Input slots are nodes in the use list of the value they read, and output
 * slots pair with the value's definition pointer, so both sides change together and are undone
 * before the arrays return to the arena. Evaluate demands a queue, skips commands without side
 * effects, records the buffers in use, then hands over to EvaluateOn. Events that are not shared
 * are replaced by one fresh event per evaluation.
 */
#include "vantor/device/inference/ir/command.h"

#include <iomanip>
#include <new>

#include "absl/log/log.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"
#include "vantor/device/inference/ir/block.h"

namespace vantor {
namespace device {
namespace inference {

// The slots are built at fixed addresses in arena memory because values link to the slots
// themselves. They start without a value; AssignUse fills them.
Command::InputList::InputList(UnsafeArena* arena, int32_t count, Command* user) : count_(count) {
  uses_ = static_cast<Value::Use*>(
      arena->GetMemory(sizeof(Value::Use) * count, alignof(Value::Use)));
  for (int32_t i = 0; i < count; ++i) {
    Value::Use* use = new (&uses_[i]) Value::Use();
    use->user_ = user;
  }
}

// Rebinding to the value already held does nothing, so the use keeps its place in that value's
// list; otherwise it leaves the old list and joins the end of the new one. The value may be null
// only when the slot is empty.
void Command::InputList::AssignUse(Command* user, int32_t index, Value* value) {
  Value::Use* use = &uses_[index];
  if (use->value_ == value) return;
  if (use->value_ != nullptr) use->value_->uses_.take(use);
  use->user_ = user;
  use->value_ = value;
  value->uses_.push_back(use);
}

void Command::InputList::Free(UnsafeArena* arena) {
  if (uses_ == nullptr) return;
  for (int32_t i = 0; i < count_; ++i) {
    Value::Use* use = &uses_[i];
    // Unlinked first, or the value's use list would point into memory given back to the arena.
    if (use->value_ != nullptr) use->value_->uses_.take(use);
    use->value_ = nullptr;
    use->~Use();
  }
  arena->Free(uses_, sizeof(Value::Use) * count_);
  uses_ = nullptr;
  count_ = 0;
}

Command::OutputList::OutputList(UnsafeArena* arena, int32_t count) : count_(count) {
  values_ = static_cast<Value**>(arena->GetMemory(sizeof(Value*) * count, alignof(Value*)));
  for (int32_t i = 0; i < count; ++i) values_[i] = nullptr;
}

void Command::OutputList::AssignDefinition(Command* command, int32_t index, Value* value) {
  // Clearing before setting matters when the slot already holds this value: the reverse order
  // would leave it without a definition.
  if (values_[index] != nullptr) values_[index]->set_definition(nullptr);
  if (value != nullptr) value->set_definition(command);
  values_[index] = value;
}

void Command::OutputList::Free(UnsafeArena* arena) {
  if (values_ == nullptr) return;
  for (int32_t i = 0; i < count_; ++i) {
    if (values_[i] != nullptr) values_[i]->set_definition(nullptr);
  }
  arena->Free(values_, sizeof(Value*) * count_);
  values_ = nullptr;
  count_ = 0;
}

Command::Command(Block* block, int32_t ordinal, Type type, int32_t input_count,
                 int32_t output_count)
    : block_(block),
      ordinal_(ordinal),
      type_(type),
      inputs_(block->arena(), input_count, this),
      outputs_(block->arena(), output_count) {}

Command::~Command() {
  // The output array was allocated last, so it goes first for its bytes to
  // return to the arena when nothing came after it.
  outputs_.Free(arena());
  inputs_.Free(arena());
}

// Read through the block, so the block must still exist when its commands are destroyed.
UnsafeArena* Command::arena() const { return block_->arena(); }

absl::string_view Command::TypeToString(Type type) {
  static constexpr absl::string_view kNames[] = {
      "load",   "store",  "discard",        "constant", "identity", "bitcast",
      "cast",   "reshape", "gather",        "scatter_update", "concat", "split",
      "stack",  "unstack", "dispatch",      "print",    "signal_events", "wait_events"};
  // The enum value is the index into 18 names, 0 to 17. A code outside that range reads as "load",
  // so a new kind needs a name and a wider bound together.
  const int32_t code = static_cast<int32_t>(type);
  if (code < 1 || code > 17) return kNames[0];
  return kNames[code];
}

std::string Command::DebugStringShort() const {
  std::string text;
  TOLVAx_strings::OStringStream out(&text);
  if (device_queue_ != nullptr) {
    out << "[" << std::setw(4) << device_queue_->name() << std::setw(0) << "] ";
  } else if (!placement_.device_type.empty()) {
    out << "(" << std::setw(4) << placement_.DebugStringShort() << std::setw(0) << ") ";
  } else {
    out << "(    ) ";
  }
  const int32_t output_count = outputs_.size();
  if (output_count > 0) {
    if (output_count > 1) out << "(";
    for (int32_t i = 0; i < output_count; ++i) {
      if (i > 0) out << ", ";
      out << (outputs_[i] == nullptr ? std::string("null") : outputs_[i]->DebugStringShort());
    }
    if (output_count > 1) out << ")";
    out << " = ";
  }
  out << TypeToString(type_);
  AppendDebugStringAttribs(&out);
  out << "(";
  AppendDebugStringInputs(&out);
  out << ")";
  if (!HasSideEffects()) out << " //NO-OP//";
  return text;
}

std::string Command::DebugStringLong() const {
  std::string text = DebugStringShort();
  text += "\n";
  TOLVAx_strings::OStringStream out(&text);
  AppendDebugStringDetails(&out);
  return text;
}

void Command::AppendDebugStringInputs(TOLVAx_strings::OStringStream* out) const {
  for (int32_t i = 0; i < inputs_.size(); ++i) {
    if (i > 0) *out << ", ";
    *out << inputs_[i]->DebugStringShort();
  }
}

void Command::AppendDebugStringInputName(int32_t index, TOLVAx_strings::OStringStream* out) const {
  *out << index;
}

void Command::AppendDebugStringOutputName(int32_t index,
                                          TOLVAx_strings::OStringStream* out) const {
  *out << index;
}

void Command::AppendDebugStringDetails(TOLVAx_strings::OStringStream* out) const {
  for (int32_t i = 0; i < inputs_.size(); ++i) {
    *out << "   in[";
    AppendDebugStringInputName(i, out);
    *out << "]: " << inputs_[i]->DebugString() << "\n";
  }
  for (int32_t i = 0; i < outputs_.size(); ++i) {
    *out << "  out[";
    AppendDebugStringOutputName(i, out);
    *out << "]: " << outputs_[i]->DebugString() << "\n";
  }
}

// Both arrays end in a comma and a space, which stays valid JSON because SerializeDebugJson writes
// the id after them. Inputs appear as the ordinals of their values, outputs as full objects.
void Command::SerializeDebugJsonFields(TOLVAx_strings::OStringStream* out) const {
  if (inputs_.size() > 0) {
    *out << "\"inputs\": [";
    for (int32_t i = 0; i < inputs_.size(); ++i) {
      if (i > 0) *out << ", ";
      *out << inputs_[i]->ordinal();
    }
    *out << "], ";
  }
  if (outputs_.size() > 0) {
    *out << "\"outputs\": [";
    for (int32_t i = 0; i < outputs_.size(); ++i) {
      if (i > 0) *out << ", ";
      outputs_[i]->SerializeDebugJson(out);
    }
    *out << "], ";
  }
}

void Command::SerializeDebugJson(TOLVAx_strings::OStringStream* out) const {
  *out << "{";
  // The id that follows is the command's address in decimal, unique among live commands but not
  // stable from run to run.
  SerializeDebugJsonFields(out);
  *out << "\"id\": \"" << reinterpret_cast<uintptr_t>(this) << "\", \"type\": \""
       << TypeToString(type_) << "\"";
  if (HasSideEffects()) *out << ", \"sideEffects\": true";
  if (device_queue_ != nullptr) {
    *out << ", \"devicePlacement\": \"" << device_queue_->name() << "\"";
  } else if (!placement_.device_type.empty()) {
    *out << ", \"devicePlacement\": \"" << placement_.ToString() << "\"";
  }
  *out << "}";
}

// Values without a buffer are passed over without an error; reporting them is left to
// EvaluationBuffer.
absl::Status Command::AddUsedResources(ResourceSet* resources) const {
  for (int32_t i = 0; i < inputs_.size(); ++i) {
    if (inputs_[i]->buffer() != nullptr) resources->Add(inputs_[i]->buffer());
  }
  for (int32_t i = 0; i < outputs_.size(); ++i) {
    if (outputs_[i] != nullptr && outputs_[i]->buffer() != nullptr) {
      resources->Add(outputs_[i]->buffer());
    }
  }
  return absl::OkStatus();
}

absl::Status Command::Evaluate(EvaluationContext* context) const {
  // Checked before the side effects, so even a command that would be skipped has to be placed.
  if (device_queue_ == nullptr) {
    return util::FailedPreconditionErrorBuilder()
           << "Command has not yet been placed; no target device queue";
  }
  if (!HasSideEffects()) {
    VLOG(3) << "Skipping side-effect free command:\n" << DebugString() << "\n";
    return absl::OkStatus();
  }
  VLOG(3) << "Evaluating command:\n" << DebugString() << "\n";
  // The buffers enter the resource set before any work starts, so they are in it even when
  // EvaluateOn fails.
  RETURN_IF_ERROR(AddUsedResources(context->resources));
  return EvaluateOn(device_queue_, context);
}

Event* EvaluationContext::EventFor(const ref_ptr<Event>& event) {
  if (event->scope() == Event::Scope::kShared) return event.get();
  // operator[] inserts an empty entry at first sight, filled just below. Later calls with the same
  // event get the same object, so a signal and a wait within one evaluation meet.
  ref_ptr<Event>& fresh = evaluation_events[event.get()];
  if (!fresh) {
    fresh = make_ref<Event>(event->DebugString());
    resources->Add(ref_ptr<WaitableObject>(fresh));
  }
  return fresh.get();
}

// Has the shape absl::StrJoin expects of a formatter.
void CommandFormatter::operator()(std::string* out, Command* command) const {
  out->append(command->DebugStringShort());
}

absl::StatusOr<Buffer*> EvaluationBuffer(const Value* value) {
  if (value->buffer() == nullptr) {
    return util::FailedPreconditionErrorBuilder()
           << "Value has no buffer assigned: " << value->DebugStringShort();
  }
  // Borrowed: the pointer is good only while something still holds the buffer.
  return value->buffer().get();
}

}  // namespace inference
}  // namespace device
}  // namespace vantor
