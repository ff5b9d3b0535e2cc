/*
 * Walks the descriptors of a schema file and tests its message types and enumerations through
 * reflection and the generated enum helpers. AddTypes flattens nested declarations into lists,
 * NewMessage turns a descriptor into an empty generated message, and the four checks fill, clear,
 * parse or print such messages and compare the results with the caller's tables. Mismatches are
 * gtest expectations, so one run reports many of them, while a failed ASSERT ends the check it
 * stands in. The checks share no state and can run in any order.
 */
#include "testing/protos/proto_schema_checks.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"
#include "google/protobuf/descriptor.pb.h"
#include "google/protobuf/io/coded_stream.h"
#include "google/protobuf/io/zero_copy_stream_impl_lite.h"
#include "google/protobuf/message.h"
#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"
#include "testing/protos/proto_fill.h"
#include "testing/protos/proto_round_trip.h"

namespace tolva_testing {
namespace {

using ::google::protobuf::Descriptor;
using ::google::protobuf::EnumDescriptor;
using ::google::protobuf::FieldDescriptor;
using ::google::protobuf::FileDescriptor;
using ::google::protobuf::Message;
using ::google::protobuf::MessageFactory;
using ::google::protobuf::Reflection;
using ::google::protobuf::TextFormat;

// Appends a type before the types nested in it, so both lists follow declaration order, and
// recurses to any depth of nesting.
void AddTypes(const Descriptor* type, std::vector<const Descriptor*>* types,
              std::vector<const EnumDescriptor*>* enums) {
  // Protobuf synthesizes a nested entry type for a map field; it is not a message of the schema
  // itself, so it is left out along with whatever it holds.
  if (type->options().map_entry()) return;
  types->push_back(type);
  for (int i = 0; i < type->enum_type_count(); ++i) enums->push_back(type->enum_type(i));
  for (int i = 0; i < type->nested_type_count(); ++i) AddTypes(type->nested_type(i), types, enums);
}

std::vector<const Descriptor*> MessageTypes(const FileDescriptor* file) {
  std::vector<const Descriptor*> types;
  std::vector<const EnumDescriptor*> enums;
  for (int i = 0; i < file->message_type_count(); ++i) AddTypes(file->message_type(i), &types, &enums);
  return types;
}

std::vector<const EnumDescriptor*> EnumTypes(const FileDescriptor* file) {
  std::vector<const Descriptor*> types;
  std::vector<const EnumDescriptor*> enums;
  // Enumerations at file level belong to no message, so AddTypes would not find them.
  for (int i = 0; i < file->enum_type_count(); ++i) enums.push_back(file->enum_type(i));
  for (int i = 0; i < file->message_type_count(); ++i) AddTypes(file->message_type(i), &types, &enums);
  return enums;
}

// The generated factory knows only types compiled into the program, so `type` must come from a
// generated descriptor. The caller owns the new message.
std::unique_ptr<Message> NewMessage(const Descriptor* type) {
  const Message* prototype = MessageFactory::generated_factory()->GetPrototype(type);
  return std::unique_ptr<Message>(prototype->New());
}

// The default of a field the caller's table leaves out, spelled as the text printer spells it: an
// empty string therefore keeps its quotes. For an enum, value(0) is the first value declared,
// which need not be numbered 0.
std::string ZeroText(const FieldDescriptor* field) {
  switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_BOOL:
      return "false";
    case FieldDescriptor::CPPTYPE_STRING:
      return "\"\"";
    case FieldDescriptor::CPPTYPE_ENUM:
      return field->enum_type()->value(0)->name();
    default:
      return "0";
  }
}

// The wire form of field `number` holding the varint of `value`, an enum
// number sign-extended as the encoders write it.
std::string EnumFieldBytes(int number, int value) {
  std::string bytes;
  {
    // The inner scope destroys the coded stream before `bytes` is returned; its destructor flushes
    // what is buffered and trims the string to the bytes really written.
    google::protobuf::io::StringOutputStream stream(&bytes);
    google::protobuf::io::CodedOutputStream out(&stream);
    out.WriteTag(static_cast<uint32_t>(number) << 3);  // wire type 0, varint
    // Widening to int64_t first carries the sign along: field 1 with 5 becomes 08 05, while -1
    // becomes 08 followed by a ten-byte varint.
    out.WriteVarint64(static_cast<uint64_t>(static_cast<int64_t>(value)));
  }
  return bytes;
}

}  // namespace

void ExpectDefaultsWhileAbsent(const FileDescriptor* file, const std::vector<FieldDefault>& listed) {
  std::map<std::pair<std::string, int>, std::string> expected;
  for (const FieldDefault& d : listed) {
    // A file without a package names its types without a leading dot.
    const std::string name =
        file->package().empty() ? d.message : absl::StrCat(file->package(), ".", d.message);
    // Keyed by full type name and field number; if a field is listed twice, the later row wins.
    expected[{name, d.number}] = d.text;
  }
  // Collects the singular, non-message fields visited, to find table rows that match none of them.
  std::set<std::pair<std::string, int>> seen;
  for (const Descriptor* type : MessageTypes(file)) {
    std::unique_ptr<Message> fresh = NewMessage(type);
    std::unique_ptr<Message> cleared = NewMessage(type);
    FillEveryField(cleared.get());
    cleared->Clear();
    std::unique_ptr<Message> parsed = NewMessage(type);
    FillEveryField(parsed.get());
    // Parsing clears the message first, so the filled values must vanish. The partial form is
    // needed because empty bytes lack any required field.
    ASSERT_TRUE(parsed->ParsePartialFromString("")) << type->full_name();
    for (const auto& [how, message] : {std::pair<const char*, const Message*>{"new", fresh.get()},
                                       {"cleared", cleared.get()},
                                       {"parsed from empty bytes", parsed.get()}}) {
      SCOPED_TRACE(absl::StrCat(type->full_name(), ", ", how));
      EXPECT_EQ(message->SerializePartialAsString(), "");
      const Reflection* r = message->GetReflection();
      for (int i = 0; i < type->field_count(); ++i) {
        const FieldDescriptor* field = type->field(i);
        if (field->is_repeated()) {
          EXPECT_EQ(r->FieldSize(*message, field), 0) << field->name();
          continue;
        }
        EXPECT_FALSE(r->HasField(*message, field)) << field->name();
        // A submessage has no default text to compare; its absence is all that is checked.
        if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) continue;
        std::string text;
        // Index -1 tells the printer that the field is singular. The field is absent, so what gets
        // printed is its default.
        TextFormat::Printer().PrintFieldValueToString(*message, field, -1, &text);
        const auto key = std::make_pair(type->full_name(), field->number());
        const auto it = expected.find(key);
        seen.insert(key);
        EXPECT_EQ(text, it == expected.end() ? ZeroText(field) : it->second)
            << field->name() << " (" << field->number() << ")";
      }
    }
  }
  // Without this a misspelled message or a wrong number in the table would pass unnoticed. A row
  // naming a repeated or message field fails too, as those never reach `seen`.
  for (const auto& [key, text] : expected) {
    EXPECT_TRUE(seen.count(key)) << "no singular field " << key.first << " " << key.second;
  }
}

void ExpectFilledMessagesRoundTrip(const FileDescriptor* file) {
  for (const Descriptor* type : MessageTypes(file)) {
    SCOPED_TRACE(type->full_name());
    std::unique_ptr<Message> message = NewMessage(type);
    FillEveryField(message.get());
    const Reflection* r = message->GetReflection();
    for (int i = 0; i < type->field_count(); ++i) {
      const FieldDescriptor* field = type->field(i);
      if (field->is_repeated()) {
        EXPECT_GT(r->FieldSize(*message, field), 0) << field->name();
      } else if (const auto* oneof = field->real_containing_oneof()) {
        // Setting one member of a oneof clears the others, so only the group as a whole can be
        // expected to be set.
        EXPECT_TRUE(r->HasOneof(*message, oneof)) << oneof->name();
      } else {
        EXPECT_TRUE(r->HasField(*message, field)) << field->name();
      }
    }
    // This looks into submessages too, so a required field left unset at any depth fails here.
    EXPECT_TRUE(message->IsInitialized());
    ExpectRoundTrips(*message);
  }
}

void ExpectUnknownEnumNumbersKept(const FileDescriptor* file) {
  for (const Descriptor* type : MessageTypes(file)) {
    for (int i = 0; i < type->field_count(); ++i) {
      const FieldDescriptor* field = type->field(i);
      if (field->cpp_type() != FieldDescriptor::CPPTYPE_ENUM) continue;
      const EnumDescriptor* values = field->enum_type();
      // Ends one above the highest number, and at least at 0: values 0 and 20 to 46 give 47.
      int above = 0;
      for (int v = 0; v < values->value_count(); ++v) {
        above = std::max(above, values->value(v)->number() + 1);
      }
      for (const int number : {above, -1}) {
        SCOPED_TRACE(absl::StrCat(field->full_name(), " = ", number));
        // The enumeration must not declare -1 itself; one that does ends the whole check here.
        ASSERT_EQ(values->FindValueByNumber(number), nullptr);
        const std::string bytes = EnumFieldBytes(field->number(), number);
        std::unique_ptr<Message> message = NewMessage(type);
        ASSERT_TRUE(message->ParsePartialFromString(bytes));
        const Reflection* r = message->GetReflection();
        if (field->is_repeated()) {
          EXPECT_EQ(r->FieldSize(*message, field), 0);
        } else {
          EXPECT_FALSE(r->HasField(*message, field));
          // Reading the absent field must give its declared default, not the refused number.
          EXPECT_EQ(r->GetEnumValue(*message, field), field->default_value_enum()->number());
        }
        EXPECT_EQ(r->GetUnknownFields(*message).field_count(), 1);
        // Nothing else is set, so the output consists of the unknown field alone and must match
        // the input byte for byte.
        EXPECT_EQ(message->SerializePartialAsString(), bytes);
      }
    }
  }
}

void ExpectEnumHelpers(const FileDescriptor* file, const std::vector<EnumCase>& cases) {
  std::set<const EnumDescriptor*> covered;
  for (const EnumCase& c : cases) {
    const EnumHelpers& h = c.helpers;
    covered.insert(h.type);
    SCOPED_TRACE(h.type->full_name());
    ASSERT_FALSE(c.valid.empty());
    int low = c.valid.front().first;
    int high = c.valid.front().second;
    for (const auto& [from, to] : c.valid) {
      low = std::min(low, from);
      high = std::max(high, to);
    }
    // Going two past each end tests the outer borders, and the gaps between ranges are tested on
    // the way: {0, 0} and {20, 46} run from -2 to 48, with 1 to 19 expected invalid.
    for (int n = low - 2; n <= high + 2; ++n) {
      const bool valid = std::any_of(c.valid.begin(), c.valid.end(), [n](const auto& range) {
        return range.first <= n && n <= range.second;
      });
      EXPECT_EQ(h.is_valid(n), valid) << n;
      EXPECT_EQ(h.name(n).empty(), !valid) << n;
    }
    for (const auto& [number, name] : c.names) {
      EXPECT_EQ(h.name(number), name) << number;
      // An empty name marks an invalid number, so there is nothing to parse back.
      if (*name == '\0') continue;
      // A start value unlike the expected number shows whether the parser really stored a result.
      int value = -77;
      EXPECT_TRUE(h.parse(name, &value)) << name;
      EXPECT_EQ(value, number) << name;
    }
    // Only parsing is checked, since the number's own name is a different one.
    for (const auto& [name, number] : c.aliases) {
      int value = -77;
      EXPECT_TRUE(h.parse(name, &value)) << name;
      EXPECT_EQ(value, number) << name;
    }
    const std::string first = h.type->value(0)->name();
    // Parsing must match exactly: neither another case nor a space at either end is forgiven. The
    // lower-case probe needs a first name that contains a capital letter.
    for (const std::string& refused : {std::string(), std::string("NO_SUCH_VALUE"),
                                       absl::AsciiStrToLower(first), first + " ", " " + first}) {
      int value = 12345;
      EXPECT_FALSE(h.parse(refused, &value)) << "\"" << refused << "\"";
      EXPECT_EQ(value, 12345) << "\"" << refused << "\"";
    }
  }
  // Descriptors are compared by address, which works because each type has a single descriptor in
  // its pool.
  for (const EnumDescriptor* type : EnumTypes(file)) {
    EXPECT_TRUE(covered.count(type)) << "no case for " << type->full_name();
  }
}

}  // namespace tolva_testing
