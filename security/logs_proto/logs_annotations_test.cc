/*
 * Checks the logging annotations that extend the field, message and file options, and the message
 * used for details. Required texts are tested by presence, and raw bytes show how one extension
 * number is read differently depending on the option message that holds it. A table of extensions
 * is then looked up in the generated descriptor pool. The final test passes the schema's file
 * descriptor to shared helpers and compares two enumerations with tables of valid numbers.
 */
#include "security/logs_proto/logs_annotations.pb.h"

#include <string>

#include "google/protobuf/descriptor.h"
#include "google/protobuf/descriptor.pb.h"
#include "gtest/gtest.h"
#include "testing/protos/proto_fields.h"
#include "testing/protos/proto_round_trip.h"
#include "testing/protos/proto_schema_checks.h"

namespace logs_proto {
namespace {

using ::google::protobuf::Descriptor;
using ::google::protobuf::DescriptorPool;
using ::google::protobuf::FieldOptions;
using ::google::protobuf::FileOptions;
using ::google::protobuf::MessageOptions;
using ::tolva_testing::MutableField;
using ::tolva_testing::SetField;
using ::tolva_testing::Wire;

TEST(MessageDetailsTest, TypeNeedsBothTexts) {
  MessageDetails details;
  EXPECT_TRUE(details.IsInitialized());
  // The pointer refers to the submessage inside details, so later writes through it change details
  // as well. Fetching it already makes field 1 present, and from then on its required texts count.
  google::protobuf::Message* type = MutableField(&details, 1);
  SetField(type, 1, "a");
  EXPECT_FALSE(type->IsInitialized());
  EXPECT_FALSE(details.IsInitialized());
  MessageDetails parsed;
  // The partial serialiser is needed because details still lacks a required text, and
  // SerializeAsString expects a complete message. The same bytes are then refused by the strict
  // parse and accepted by the partial one.
  EXPECT_FALSE(parsed.ParseFromString(details.SerializePartialAsString()));
  EXPECT_TRUE(parsed.ParsePartialFromString(details.SerializePartialAsString()));

  SetField(type, 2, "");
  EXPECT_TRUE(details.IsInitialized());
  // The inner length 5 is three bytes for field 1 = "a" plus two for field 2, which is written as
  // a tag and a zero length although its text is empty.
  EXPECT_EQ(details.SerializeAsString(), Wire({0x0A, 0x05, 0x0A, 0x01, 'a', 0x12, 0x00}));
  tolva_testing::ExpectRoundTrips(details);
}

TEST(LogsAnnotationsTest, SharedNumberTakesTheTypeOfItsOptionMessage) {
  // 26652850: a varint on field options, a text on message options.
  FieldOptions field;
  ASSERT_TRUE(field.ParseFromString(Wire({0x90, 0x8B, 0xD6, 0x65, 0x01})));
  EXPECT_TRUE(field.GetExtension(is_encrypted));

  MessageOptions message;
  // Only the first tag byte differs from the varint case, 0x92 instead of 0x90, because the low
  // three bits hold the wire type: 2 for a length-delimited text, 0 for a varint. The higher bits
  // carry the shared number.
  ASSERT_TRUE(message.ParseFromString(Wire({0x92, 0x8B, 0xD6, 0x65, 0x01, 'k'})));
  EXPECT_EQ(message.GetExtension(field_encryption_key_name), "k");
  EXPECT_EQ(MessageOptions().GetExtension(field_encryption_key_name), "");
}

TEST(LogsAnnotationsTest, IdentifierOutsideTheEnumIsKeptUnknown) {
  // id_type 17 on field options (21713708).
  const std::string wire = Wire({0xE0, 0xB2, 0xEA, 0x52, 0x11});
  FieldOptions options;
  ASSERT_TRUE(options.ParseFromString(wire));
  // 0x11 is 17, which falls in the gap between 16 and 20, so the option reads as absent while its
  // bytes are still written back.
  EXPECT_FALSE(options.HasExtension(id_type));
  EXPECT_EQ(options.SerializeAsString(), wire);
}

TEST(LogsAnnotationsTest, EveryAnnotationIsOnItsOptionMessage) {
  // The option message belongs to the key: 21596320, for example, names a different annotation on
  // messages, files and fields.
  struct Case {
    const Descriptor* extendee;
    int number;
    const char* name;
  };
  const Descriptor* message = MessageOptions::descriptor();
  const Descriptor* file = FileOptions::descriptor();
  const Descriptor* field = FieldOptions::descriptor();
  for (const Case& c : {
           Case{message, 21713708, "msg_id_type"},
           Case{message, 21623477, "msg_temp_logs_only"},
           Case{message, 21596320, "msg_not_logged_in_log_storage"},
           Case{message, 21467048, "msg_details"},
           Case{message, 26652850, "field_encryption_key_name"},
           Case{file, 21596320, "file_not_used_for_logging_except_enums"},
           Case{file, 28993747, "file_vetted_for_logs_annotations"},
           Case{field, 21713708, "id_type"},
           Case{field, 21623477, "temp_logs_only"},
           Case{field, 23459630, "is_private_log"},
           Case{field, 21596320, "not_logged_in_log_storage"},
           Case{field, 26652850, "is_encrypted"},
           Case{field, 53697879, "max_recursion_depth"},
           Case{field, 56871503, "log_storage_filter_override_approved_by_logs_access"},
           Case{field, 535801325, "tombstone_type"},
       }) {
    const auto* extension = DescriptorPool::generated_pool()->FindExtensionByNumber(c.extendee, c.number);
    ASSERT_NE(extension, nullptr) << c.name;
    // The pool reports names with their package, so the prefix is added here and the table holds
    // short names.
    EXPECT_EQ(extension->full_name(), std::string("logs_proto.") + c.name);
    EXPECT_FALSE(extension->is_repeated()) << c.name;
  }
}

TEST(LogsAnnotationsSchemaTest, EveryMessageAndEnumeration) {
  const auto* file = MessageDetails::descriptor()->file();
  tolva_testing::ExpectDefaultsWhileAbsent(file, {});
  tolva_testing::ExpectFilledMessagesRoundTrip(file);
  tolva_testing::ExpectUnknownEnumNumbersKept(file);
  // Ranges include both ends. An empty name stands for a number that has no value, such as 17
  // after the range 0 to 16.
  tolva_testing::ExpectEnumHelpers(
      file, {{TOLVA_ENUM_HELPERS(TombstoneType), {{0, 2}}, {{2, "TOMBSTONE_EXCLUDE"}, {3, ""}}},
             {TOLVA_ENUM_HELPERS(IdentifierType),
              {{0, 16}, {20, 24}, {30, 35}, {50, 57}, {100, 100}, {200, 207}},
              {{13, "LOGSID_OSTRAND_VISITOR_ID"},
               {33, "LOGSID_OSTRAND_CUSTOMER_ACCOUNT_ID"},
               {57, "LOGSID_SECURE_SETTINGS_PELLUM_ID"},
               {207, "LOGSID_ACCOUNT_ID_PUBLIC"},
               {17, ""},
               {25, ""},
               {36, ""},
               {208, ""}}}});
  for (int valid : {13, 33}) EXPECT_TRUE(IdentifierType_IsValid(valid)) << valid;
  // Each of these comes directly after the end of a range: 16, 24, 35 and 207. A range extended by
  // one value would fail here.
  for (int invalid : {17, 25, 36, 208}) EXPECT_FALSE(IdentifierType_IsValid(invalid)) << invalid;
  // The sum of the IdentifierType ranges: 17 + 5 + 6 + 8 + 1 + 8 = 45. It has to change together
  // with the table.
  EXPECT_EQ(IdentifierType_descriptor()->value_count(), 45);
}

}  // namespace
}  // namespace logs_proto
