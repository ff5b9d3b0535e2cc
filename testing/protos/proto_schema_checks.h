// Checks that hold for every message and enumeration of a proto2 schema
// file, driven by its descriptors, and the tables that give what a file
// must hold beyond them:
//
//   ExpectDefaultsWhileAbsent(file, {{"DecoderSetting", 24, "1024"}, ...});
//   ExpectFilledMessagesRoundTrip(file);
//   ExpectUnknownEnumNumbersKept(file);
//   ExpectEnumHelpers(file, {{TOLVA_ENUM_HELPERS(SettingType), {{0, 0}, {20, 46}},
//                             {{20, "TOKEN_DICTIONARY_DATA_SETTING"}, {47, ""}}}});
#ifndef TESTING_PROTO_SCHEMA_CHECKS_H_
#define TESTING_PROTO_SCHEMA_CHECKS_H_

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "google/protobuf/descriptor.h"

namespace tolva_testing {

// A field's default as the text format prints it ("1024", "0.1", "-inf",
// "true", "\" '\"", "DM_VIRTUAL_KEYBOARD"); `message` is the type's name
// inside the file's package ("DecoderSetting", "Config.SubDecoderConfig").
struct FieldDefault {
  const char* message;
  int number;
  const char* text;
};

// Every message type of `file`, new, cleared after being filled, and parsed
// from empty bytes: no field present, nothing written, each singular field
// reading its listed default or, unlisted, 0, false, "" or the enum's first
// value. Every listed field must exist.
void ExpectDefaultsWhileAbsent(const google::protobuf::FileDescriptor* file,
                               const std::vector<FieldDefault>& listed);

// Every message type of `file`, filled with FillEveryField: each field is
// present (of a oneof, one member), and the message survives wire and text
// round trips.
void ExpectFilledMessagesRoundTrip(const google::protobuf::FileDescriptor* file);

// Every enum field of every message type of `file`, read with a number its
// enumeration lacks: the field stays absent (or empty), the number is kept
// among the unknown fields and written back unchanged.
void ExpectUnknownEnumNumbersKept(const google::protobuf::FileDescriptor* file);

// The generated _IsValid, _Name and _Parse helpers of one enumeration,
// behind one signature (TOLVA_ENUM_HELPERS makes one).
struct EnumHelpers {
  const google::protobuf::EnumDescriptor* type;
  std::function<bool(int)> is_valid;
  std::function<std::string(int)> name;
  // Leaves *value as it was when the name is refused.
  std::function<bool(const std::string&, int* value)> parse;
};

struct EnumCase {
  EnumHelpers helpers;
  // Inclusive ranges of the valid numbers; numbers around them are invalid.
  std::vector<std::pair<int, int>> valid;
  // Names of numbers ("" for an invalid one); a name parses to its number.
  std::vector<std::pair<int, const char*>> names;
  // Further names that parse to a number without being its name.
  std::vector<std::pair<const char*, int>> aliases = {};
};

// Checks each case, and that the cases cover every enumeration of `file`.
void ExpectEnumHelpers(const google::protobuf::FileDescriptor* file,
                       const std::vector<EnumCase>& cases);

}  // namespace tolva_testing

#define TOLVA_ENUM_HELPERS(E)                                       \
  ::tolva_testing::EnumHelpers {                                    \
    E##_descriptor(), [](int n) { return E##_IsValid(n); },         \
        [](int n) { return std::string(E##_Name(n)); },             \
        [](const std::string& name, int* value) {                   \
          E parsed = static_cast<E>(*value);                        \
          const bool ok = E##_Parse(name, &parsed);                 \
          *value = parsed;                                          \
          return ok;                                                \
        }                                                           \
  }

#endif  // TESTING_PROTO_SCHEMA_CHECKS_H_
