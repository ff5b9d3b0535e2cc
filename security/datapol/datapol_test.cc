/*
 * Checks the data-policy messages and the annotations that extend the descriptor option messages.
 * Hand-written bytes fix the encoding of lists, negative numbers and extensions. Lookups in the
 * generated descriptor pool fix the number, name and repetition of the listed annotations. A last
 * test hands whole file descriptors to shared helpers and compares the enumerations with tables of
 * valid numbers. An annotation is found by the pair of option message and number, so the same
 * number can serve two option messages.
 */
#include "security/datapol/datapol.pb.h"

#include <string>

#include "google/protobuf/descriptor.h"
#include "google/protobuf/descriptor.pb.h"
#include "gtest/gtest.h"
#include "security/datapol/classification.pb.h"
#include "testing/protos/proto_fields.h"
#include "testing/protos/proto_round_trip.h"
#include "testing/protos/proto_schema_checks.h"

namespace datapol {
namespace {

using ::google::protobuf::Descriptor;
using ::google::protobuf::DescriptorPool;
using ::google::protobuf::EnumValueOptions;
using ::google::protobuf::FieldOptions;
using ::google::protobuf::FileOptions;
using ::google::protobuf::MessageOptions;
using ::tolva_testing::FieldSize;
using ::tolva_testing::HasField;
using ::tolva_testing::IntField;
using ::tolva_testing::Parsed;
using ::tolva_testing::SetField;
using ::tolva_testing::Wire;

TEST(SemanticTypeListTest, WrittenOnePerTagAndReadPackedAlike) {
  FieldDetails details;
  SetField(&details, 1, ST_KEY);
  SetField(&details, 1, ST_VALUE);
  const std::string one_per_tag =
      Wire({0x08, 0xAF, 0x4D, 0x08, 0xB0, 0x4D});  // 9903, 9904
  EXPECT_EQ(details.SerializeAsString(), one_per_tag);
  // The second input is the packed form: one tag 0x0A, a length of 4, then both varints. Parsers
  // accept either form for a repeated enum, but the writer follows the schema, so both inputs come
  // out with one tag per value. 0xAF 0x4D decodes as 47 + 77 * 128 = 9903.
  for (const std::string& wire : {one_per_tag, Wire({0x0A, 0x04, 0xAF, 0x4D, 0xB0, 0x4D})}) {
    // Bytes written by FieldDetails are read as MessageDetails on purpose: field 1 must keep the
    // same number and type in both.
    const auto back = Parsed<MessageDetails>(wire);
    // ASSERT rather than EXPECT, since the indexed reads below need two elements.
    ASSERT_EQ(FieldSize(back, 1), 2);
    EXPECT_EQ(IntField(back, 1, 0), ST_KEY);
    EXPECT_EQ(IntField(back, 1, 1), ST_VALUE);
    EXPECT_EQ(back.SerializeAsString(), one_per_tag);
  }
}

TEST(RetentionSpecTest, TagOutsideTheEnumIsKeptUnknown) {
  const auto unknown = Parsed<RetentionSpec>(Wire({0x08, 0x02}));
  EXPECT_FALSE(HasField(unknown, 1));
  // Reading an absent field gives its default, so the value alone cannot show that 2 was refused.
  // The presence check above does that.
  EXPECT_EQ(IntField(unknown, 1), RT_DEFAULT);
  EXPECT_EQ(unknown.SerializeAsString(), Wire({0x08, 0x02}));

  // 0xE8 0x07 is 104 + 7 * 128 = 1000, the number of RT_ARCHIVAL.
  const auto archival = Parsed<RetentionSpec>(Wire({0x08, 0xE8, 0x07}));
  EXPECT_EQ(IntField(archival, 1), RT_ARCHIVAL);
}

TEST(QualifierTest, NegativeNumberIsATenByteVarint) {
  Qualifier qualifier;
  // A negative int is sign-extended to 64 bits before it is written. Nine bytes carry 7 bits each,
  // 63 in total, and the tenth holds the last bit as 0x01.
  SetField(&qualifier, 8, -1);
  EXPECT_EQ(qualifier.SerializeAsString(),
            Wire({0x40, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}));
  EXPECT_EQ(IntField(Parsed<Qualifier>(qualifier.SerializeAsString()), 8), -1);
}

TEST(DatapolAnnotationsTest, LocationQualifierHasOneNumberOnFieldsAndMessages) {
  // 69646961 {1: true}.
  const std::string wire = Wire({0x8A, 0xA7, 0xD7, 0x89, 0x02, 0x02, 0x08, 0x01});
  FieldOptions field;
  ASSERT_TRUE(field.ParseFromString(wire));
  // Parsing also succeeds for a number with no known extension, which just lands among the unknown
  // fields. This check is what shows that the bytes reached the annotation.
  ASSERT_TRUE(field.HasExtension(location_qualifier));
  EXPECT_EQ(IntField(field.GetExtension(location_qualifier), 1), 1);
  // The same bytes are reused unchanged, so the two extensions must agree in number and in wire
  // type.
  MessageOptions message;
  ASSERT_TRUE(message.ParseFromString(wire));
  ASSERT_TRUE(message.HasExtension(msg_location_qualifier));
  EXPECT_EQ(IntField(message.GetExtension(msg_location_qualifier), 1), 1);
  EXPECT_EQ(message.SerializeAsString(), wire);
}

TEST(DatapolAnnotationsTest, ClassificationOptionsOnEnumValues) {
  // classification.options {1: "a", 1: "b", 2: "c"}.
  const std::string wire = Wire({0xD2, 0xAA, 0xD0, 0x81, 0x08, 0x09, 0x0A, 0x01, 'a', 0x0A, 0x01,
                                 'b', 0x12, 0x01, 'c'});
  EnumValueOptions options;
  ASSERT_TRUE(options.ParseFromString(wire));
  const classification::Options& value = options.GetExtension(classification::options);
  // The payload length is 9: three entries of tag, length and one character. Two of them belong to
  // field 1, so index 1 below is the second, "b".
  ASSERT_EQ(FieldSize(value, 1), 2);
  EXPECT_EQ(tolva_testing::StringField(value, 1, 1), "b");
  EXPECT_EQ(options.SerializeAsString(), wire);
  tolva_testing::ExpectRoundTrips(value);
}

TEST(DatapolAnnotationsTest, EveryAnnotationIsOnItsOptionMessage) {
  // One row per annotation. The extendee is part of the key because 69646961 occurs on both
  // MessageOptions and FieldOptions.
  struct Case {
    const Descriptor* extendee;
    int number;
    const char* name;
    bool repeated;
  };
  const Descriptor* message = MessageOptions::descriptor();
  const Descriptor* file = FileOptions::descriptor();
  const Descriptor* field = FieldOptions::descriptor();
  for (const Case& c : {
           Case{message, 41149386, "datapol.msg_semantic_type", false},
           Case{message, 41551199, "datapol.msg_qualifier", false},
           Case{message, 69646961, "datapol.msg_location_qualifier", false},
           Case{message, 41744383, "datapol.msg_details", false},
           Case{message, 41909987, "datapol.msg_retention", true},
           Case{file, 43601160, "datapol.file_vetted_for_datapol_annotations", false},
           Case{file, 71304954, "datapol.file_vetting_status", false},
           Case{field, 40075780, "datapol.semantic_type", false},
           Case{field, 40270992, "datapol.qualifier", false},
           Case{field, 69646961, "datapol.location_qualifier", false},
           Case{field, 40093572, "datapol.field_details", false},
           Case{field, 40221563, "datapol.data_format", false},
           Case{field, 40223876, "datapol.retention", true},
           Case{EnumValueOptions::descriptor(), 268862122, "datapol.classification.options", false},
       }) {
    const auto* extension = DescriptorPool::generated_pool()->FindExtensionByNumber(c.extendee, c.number);
    // Leaves the test at the first missing annotation, because the lines below dereference the
    // pointer.
    ASSERT_NE(extension, nullptr) << c.name;
    EXPECT_EQ(extension->full_name(), c.name);
    EXPECT_EQ(extension->is_repeated(), c.repeated) << c.name;
    // A packed annotation would be written under a different tag, with a length in front of the
    // values.
    EXPECT_FALSE(extension->is_packed()) << c.name;
  }
  EXPECT_EQ(FileOptions().GetExtension(file_vetting_status), "");
}

TEST(DatapolSchemaTest, EveryMessageAndEnumeration) {
  // Two descriptors are needed because the classification messages live in a schema file of their
  // own. Taking the file from a message descriptor hands its whole schema to the helpers.
  for (const auto* file : {FieldDetails::descriptor()->file(),
                           classification::Options::descriptor()->file()}) {
    tolva_testing::ExpectDefaultsWhileAbsent(file, {});
    tolva_testing::ExpectFilledMessagesRoundTrip(file);
    // In the tables below, a range includes both ends, so {50, 50} is a single number. An empty
    // name marks a number that must have none, such as 2700, just before the group that starts at
    // 2701.
    tolva_testing::ExpectUnknownEnumNumbersKept(file);
  }
  // Listed values follow their group's head; in-house ones sit from 50 on.
  tolva_testing::ExpectEnumHelpers(
      FieldDetails::descriptor()->file(),
      {{TOLVA_ENUM_HELPERS(SemanticType),
        {{0, 0},         {999, 1005},     {1050, 1053},    {1100, 1113},    {1150, 1154},
         {1200, 1217},   {1300, 1301},    {1350, 1350},    {1400, 1402},    {1500, 1502},
         {1600, 1601},   {1700, 1702},    {1800, 1806},    {1900, 1911},    {2000, 2000},
         {2100, 2101},   {2300, 2301},    {2400, 2408},    {2500, 2500},    {2600, 2603},
         {2701, 2704},   {2800, 2801},    {2901, 2904},    {3000, 3000},    {3100, 3100},
         {9900, 9905},   {12001, 12024}},
        {{999, "ST_NOT_REQUIRED"},
         {1005, "ST_VIDEO_SERVICE_VISITOR_ID"},
         {1113, "ST_CLOUD_RESOURCE_NAME"},
         {1217, "ST_PAYMENTS_TRANSACTION_INFO"},
         {2700, ""},
         {2701, "ST_CLOUD_IAM_PARENT"},
         {2900, ""},
         {9903, "ST_KEY"},
         {12000, ""},
         {12024, "ST_PER_CUSTOMER_METRICS"}}},
       {TOLVA_ENUM_HELPERS(RetentionTag),
        {{0, 1}, {10, 10}, {20, 21}, {30, 30}, {40, 40}, {50, 50}, {58, 58}, {60, 60},
         {70, 70}, {80, 80}, {1000, 1000}},
        {{2, ""}, {21, "RT_5_WEEKS"}, {1000, "RT_ARCHIVAL"}}},
       {TOLVA_ENUM_HELPERS(DataFormat), {{0, 7}}, {{7, "DF_LOGGING_ELEMENT_TYPE_ID"}, {8, ""}}}});
  // Equals the sum of the SemanticType ranges above: 1 + 7 + 4 + 14 and so on up to 24 for 12001
  // to 12024. The count is of names, so a second name for an existing number would change it while
  // the ranges still matched. Adding a value means updating both.
  EXPECT_EQ(SemanticType_descriptor()->value_count(), 143);
}

}  // namespace
}  // namespace datapol
