/*
 * Gives tests access to protobuf fields by number, using the message's descriptor to find a field
 * and its reflection to read or write it. Lookups pass through FieldNumbered, and the readers that
 * take an index also check that it suits a singular or repeated field. Integer, boolean and
 * enumeration fields share int64_t as their common type, while strings and messages have functions
 * of their own. A mismatch ends in Misuse, which prints the message type, field number and reason
 * before it aborts.
 */
#include "testing/protos/proto_fields.h"

#include <cstdio>
#include <cstdlib>

namespace tolva_testing {
namespace {

using ::google::protobuf::FieldDescriptor;
using ::google::protobuf::Message;
using ::google::protobuf::Reflection;

// Being noreturn, it lets callers use the field pointer after a null check and end a switch
// without returning a value.
[[noreturn]] void Misuse(const Message& message, int number, const char* what) {
  std::fprintf(stderr, "%s field %d: %s\n", message.GetDescriptor()->full_name().c_str(), number,
               what);
  std::abort();
}

// The field, read as an element (index >= 0) of a repeated one or as a
// singular one.
const FieldDescriptor& Indexed(const Message& message, int number, int index) {
  const FieldDescriptor& field = FieldNumbered(message, number);
  // A negative index stands for a singular field. Index 0 on a singular field gives false != true
  // and aborts, as does -1 on a repeated one. Only the sign is tested, so callers must keep the
  // index below FieldSize().
  if (field.is_repeated() != (index >= 0)) {
    Misuse(message, number, field.is_repeated() ? "repeated: give an index" : "not repeated");
  }
  return field;
}

const FieldDescriptor& Checked(const Message& message, int number, FieldDescriptor::CppType type,
                               int index) {
  const FieldDescriptor& field = Indexed(message, number, index);
  // CPPTYPE_STRING covers both string and bytes fields, so the two are not told apart.
  if (field.cpp_type() != type) Misuse(message, number, "of another kind");
  return field;
}

}  // namespace

std::string Wire(std::initializer_list<uint8_t> bytes) {
  // Built from a range, not a C string, so zero bytes are kept.
  return std::string(bytes.begin(), bytes.end());
}

const FieldDescriptor& FieldNumbered(const Message& message, int number) {
  // Finds fields declared in the message type itself; extensions are not among them. The
  // descriptor belongs to the type, so the reference does not depend on the message's lifetime.
  const FieldDescriptor* field = message.GetDescriptor()->FindFieldByNumber(number);
  if (field == nullptr) Misuse(message, number, "no such field");
  return *field;
}

void SetField(Message* message, int number, int64_t value) {
  const FieldDescriptor& field = FieldNumbered(*message, number);
  const Reflection& r = *message->GetReflection();
  const bool add = field.is_repeated();
  // The value is converted to the field's own type without a range check: -1 put into a uint32
  // field is stored as 4294967295. Floating-point fields have no case here and abort like strings
  // and messages.
  switch (field.cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
      return add ? r.AddInt32(message, &field, value) : r.SetInt32(message, &field, value);
    case FieldDescriptor::CPPTYPE_INT64:
      return add ? r.AddInt64(message, &field, value) : r.SetInt64(message, &field, value);
    case FieldDescriptor::CPPTYPE_UINT32:
      return add ? r.AddUInt32(message, &field, value) : r.SetUInt32(message, &field, value);
    case FieldDescriptor::CPPTYPE_UINT64:
      return add ? r.AddUInt64(message, &field, value) : r.SetUInt64(message, &field, value);
    case FieldDescriptor::CPPTYPE_BOOL:
      // Any nonzero value counts as true, so 2 is stored as true.
      return add ? r.AddBool(message, &field, value != 0) : r.SetBool(message, &field, value != 0);
    case FieldDescriptor::CPPTYPE_ENUM:
      return add ? r.AddEnumValue(message, &field, value) : r.SetEnumValue(message, &field, value);
    default:
      Misuse(*message, number, "not an integer, boolean or enumeration");
  }
}

void SetField(Message* message, int number, absl::string_view value) {
  const FieldDescriptor& field = FieldNumbered(*message, number);
  if (field.cpp_type() != FieldDescriptor::CPPTYPE_STRING) {
    Misuse(*message, number, "not a string");
  }
  const Reflection& r = *message->GetReflection();
  if (field.is_repeated()) {
    // The view is copied into a string, so its bytes need not outlive the call.
    r.AddString(message, &field, std::string(value));
  } else {
    r.SetString(message, &field, std::string(value));
  }
}

Message* MutableField(Message* message, int number) {
  const FieldDescriptor& field = FieldNumbered(*message, number);
  if (field.cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) {
    Misuse(*message, number, "not a message");
  }
  const Reflection& r = *message->GetReflection();
  // The message keeps ownership of the result. On a repeated field each call appends, so two calls
  // give two elements, whereas on a singular field they return the same sub-message.
  return field.is_repeated() ? r.AddMessage(message, &field) : r.MutableMessage(message, &field);
}

bool HasField(const Message& message, int number) {
  const FieldDescriptor& field = FieldNumbered(message, number);
  const Reflection& r = *message.GetReflection();
  // Reflection's HasField may not be called on a repeated field, hence the size test. For a
  // singular field without explicit presence, it is true only when the value is not the default.
  return field.is_repeated() ? r.FieldSize(message, &field) > 0 : r.HasField(message, &field);
}

int FieldSize(const Message& message, int number) {
  const FieldDescriptor& field = FieldNumbered(message, number);
  // A singular field has no size; use HasField for it.
  if (!field.is_repeated()) Misuse(message, number, "not repeated");
  return message.GetReflection()->FieldSize(message, &field);
}

int64_t IntField(const Message& message, int number, int index) {
  const FieldDescriptor& field = Indexed(message, number, index);
  const Reflection& r = *message.GetReflection();
  const bool at = field.is_repeated();
  // An unset singular field reads as its default. uint32 values widen without changing sign, so
  // 4294967295 stays positive.
  switch (field.cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
      return at ? r.GetRepeatedInt32(message, &field, index) : r.GetInt32(message, &field);
    case FieldDescriptor::CPPTYPE_INT64:
      return at ? r.GetRepeatedInt64(message, &field, index) : r.GetInt64(message, &field);
    case FieldDescriptor::CPPTYPE_UINT32:
      return at ? r.GetRepeatedUInt32(message, &field, index) : r.GetUInt32(message, &field);
    case FieldDescriptor::CPPTYPE_UINT64:
      // Values above the int64_t maximum come out negative: 2^64 - 1 reads as -1, which matches
      // SetField storing -1 in such a field.
      return static_cast<int64_t>(at ? r.GetRepeatedUInt64(message, &field, index)
                                     : r.GetUInt64(message, &field));
    case FieldDescriptor::CPPTYPE_BOOL:
      return at ? r.GetRepeatedBool(message, &field, index) : r.GetBool(message, &field);
    case FieldDescriptor::CPPTYPE_ENUM:
      return at ? r.GetRepeatedEnumValue(message, &field, index) : r.GetEnumValue(message, &field);
    default:
      Misuse(message, number, "not an integer, boolean or enumeration");
  }
}

std::string StringField(const Message& message, int number, int index) {
  const FieldDescriptor& field =
      Checked(message, number, FieldDescriptor::CPPTYPE_STRING, index);
  const Reflection& r = *message.GetReflection();
  return field.is_repeated() ? r.GetRepeatedString(message, &field, index)
                             : r.GetString(message, &field);
}

const Message& MessageField(const Message& message, int number, int index) {
  const FieldDescriptor& field =
      Checked(message, number, FieldDescriptor::CPPTYPE_MESSAGE, index);
  const Reflection& r = *message.GetReflection();
  // The reference points into the message and lasts no longer than that sub-message does. An
  // absent singular field gives the type's default instance and is not created.
  return field.is_repeated() ? r.GetRepeatedMessage(message, &field, index)
                             : r.GetMessage(message, &field);
}

}  // namespace tolva_testing
