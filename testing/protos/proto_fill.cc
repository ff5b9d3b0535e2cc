/*
 * Walks a message type's declared fields through reflection and gives each a value worked out from
 * its number, name or default. FillEveryField chooses the fields and how many elements each gets,
 * and SetOne writes one value. For a message field SetOne calls FillEveryField again with one
 * level less, so the depth is what ends the recursion for types that contain themselves.
 */
#include "testing/protos/proto_fill.h"

#include <cmath>
#include <string>

#include "absl/strings/str_cat.h"
#include "google/protobuf/descriptor.h"

namespace tolva_testing {
namespace {

using ::google::protobuf::EnumDescriptor;
using ::google::protobuf::EnumValueDescriptor;
using ::google::protobuf::FieldDescriptor;
using ::google::protobuf::Message;
using ::google::protobuf::Reflection;

// A number unlike the default (NaN and infinities included); `element`
// tells repeated elements apart.
template <typename T>
T Other(T default_value, int number, int element) {
  // Field 2 gives 7 for element 0 and 8 for element 1, and field 3 starts at 10. If 7 is the
  // default of field 2, the value becomes 8. A NaN default equals nothing, so the first value
  // stands.
  T value = static_cast<T>(number * 3 + element + 1);
  if (value == default_value) value = static_cast<T>(value + 1);
  return value;
}

const EnumValueDescriptor* OtherEnumValue(const FieldDescriptor* field, int element) {
  const EnumDescriptor* type = field->enum_type();
  const int count = type->value_count();
  // Counts back from the last value: with three values, element 0 takes index 2 and element 1
  // takes (2 + 3 - 1) % 3 = 1. The extra count keeps the dividend from going negative.
  const EnumValueDescriptor* value = type->value((count - 1 + count - element % count) % count);
  // Steps off the default to index 0, or to 1 when already at 0. An enumeration with a single
  // value can only give that one.
  if (value->number() == field->default_value_enum()->number() && count > 1) {
    value = type->value(value->index() == 0 ? 1 : 0);
  }
  return value;
}

void SetOne(Message* message, const FieldDescriptor* field, int element, int depth) {
  const Reflection* r = message->GetReflection();
  const bool rep = field->is_repeated();
  const int n = field->number();
  switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: {
      // Repeated elements have no declared default, so 0 is what their values are kept away from,
      // here and in the cases below.
      const auto v = Other<int32_t>(rep ? 0 : field->default_value_int32(), n, element);
      rep ? r->AddInt32(message, field, v) : r->SetInt32(message, field, v);
      break;
    }
    case FieldDescriptor::CPPTYPE_INT64: {
      const auto v = Other<int64_t>(rep ? 0 : field->default_value_int64(), n, element);
      rep ? r->AddInt64(message, field, v) : r->SetInt64(message, field, v);
      break;
    }
    case FieldDescriptor::CPPTYPE_UINT32: {
      const auto v = Other<uint32_t>(rep ? 0 : field->default_value_uint32(), n, element);
      rep ? r->AddUInt32(message, field, v) : r->SetUInt32(message, field, v);
      break;
    }
    case FieldDescriptor::CPPTYPE_UINT64: {
      const auto v = Other<uint64_t>(rep ? 0 : field->default_value_uint64(), n, element);
      rep ? r->AddUInt64(message, field, v) : r->SetUInt64(message, field, v);
      break;
    }
    case FieldDescriptor::CPPTYPE_FLOAT: {
      // A quarter is exact in binary and makes the value fractional, such as 7.25.
      const float v = Other<float>(rep ? 0 : field->default_value_float(), n, element) + 0.25f;
      rep ? r->AddFloat(message, field, v) : r->SetFloat(message, field, v);
      break;
    }
    case FieldDescriptor::CPPTYPE_DOUBLE: {
      const double v = Other<double>(rep ? 0 : field->default_value_double(), n, element) + 0.25;
      rep ? r->AddDouble(message, field, v) : r->SetDouble(message, field, v);
      break;
    }
    case FieldDescriptor::CPPTYPE_BOOL: {
      // Elements alternate, starting with true; a singular field gets the opposite of its default.
      const bool v = rep ? element % 2 == 0 : !field->default_value_bool();
      rep ? r->AddBool(message, field, v) : r->SetBool(message, field, v);
      break;
    }
    case FieldDescriptor::CPPTYPE_ENUM: {
      const EnumValueDescriptor* v = OtherEnumValue(field, element);
      rep ? r->AddEnum(message, field, v) : r->SetEnum(message, field, v);
      break;
    }
    case FieldDescriptor::CPPTYPE_STRING: {
      // Serves string and bytes fields alike; a field called title gets "title-0", then "title-1".
      const std::string v = absl::StrCat(field->name(), "-", element);
      rep ? r->AddString(message, field, v) : r->SetString(message, field, v);
      break;
    }
    case FieldDescriptor::CPPTYPE_MESSAGE: {
      Message* inner = rep ? r->AddMessage(message, field) : r->MutableMessage(message, field);
      FillEveryField(inner, depth - 1);
      break;
    }
  }
}

}  // namespace

void FillEveryField(Message* message, int depth) {
  if (depth <= 0) return;
  const auto* type = message->GetDescriptor();
  // Setting a member of a oneof clears the one set before it, so the last one set remains.
  for (int i = 0; i < type->field_count(); ++i) {
    const FieldDescriptor* field = type->field(i);
    // At the last level message fields are left out altogether, not added empty. Maps count as
    // message fields, and their entries use up a level of their own.
    if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE && depth == 1) continue;
    // The element number is not passed down into a sub-message, so a second map entry would repeat
    // the first one's key.
    const int elements = field->is_map() ? 1 : field->is_repeated() ? 2 : 1;
    for (int element = 0; element < elements; ++element) SetOne(message, field, element, depth);
  }
}

}  // namespace tolva_testing
