/*
 * Checks how a validator message, a justification message and three custom field options behave on
 * the wire: what is written, what is left out and what is kept as unknown. Apart from the last
 * test, each one compares serialized bytes with hand-written ones from Wire, so a changed field
 * number, type or default shows up as a byte difference. Some fields are reached by number through
 * the tolva_testing helpers instead of generated accessors. The last test looks the options up in
 * the generated descriptor pool. Tests build their own messages and share no state.
 */
#include "security/credentials/data_access_justifications.pb.h"

#include <string>

#include "google/protobuf/descriptor.h"
#include "google/protobuf/descriptor.pb.h"
#include "gtest/gtest.h"
#include "security/credentials/data_access_reason_format_validator.pb.h"
#include "testing/protos/proto_fields.h"
#include "testing/protos/proto_round_trip.h"
#include "testing/protos/proto_schema_checks.h"

namespace security::credentials {
namespace {

using ::google::protobuf::DescriptorPool;
using ::google::protobuf::FieldOptions;
using ::tolva_testing::HasField;
using ::tolva_testing::IntField;
using ::tolva_testing::MessageField;
using ::tolva_testing::MutableField;
using ::tolva_testing::Parsed;
using ::tolva_testing::SetField;
using ::tolva_testing::StringField;
using ::tolva_testing::Wire;

// Field numbers of the two wrapper messages in the validator and of the value inside a wrapper.
// The byte strings depend on them: field 3 holding a message has tag 0x1A, and field 1 holding a
// varint has tag 0x08.
constexpr int kLowest = 3;
constexpr int kHighest = 4;
constexpr int kNumber = 1;

TEST(DataAccessReasonFormatValidatorTest, WritesTextsOnlyWhenNotEmpty) {
  DataAccessReasonFormatValidator validator;
  EXPECT_EQ(validator.SerializeAsString(), "");
  // The texts have no presence of their own, so an empty string is the same as an unset one and
  // adds no bytes.
  validator.set_regex("");
  EXPECT_EQ(validator.SerializeAsString(), "");
  validator.set_description("a");
  EXPECT_EQ(validator.SerializeAsString(), Wire({0x0A, 0x01, 0x61}));
}

TEST(DataAccessReasonFormatValidatorTest, WrappedNumberIsPresentEvenWhenZero) {
  struct Case {
    int64_t number;
    std::string wire;
  };
  // A zero is left out inside the wrapper, but the wrapper itself is still written. So 0 gives 1A
  // 00, an unset field gives nothing, and 5 gives a two-byte wrapper holding 08 05.
  for (const Case& c : {Case{0, Wire({0x1A, 0x00})}, Case{5, Wire({0x1A, 0x02, 0x08, 0x05})}}) {
    DataAccessReasonFormatValidator validator;
    SetField(MutableField(&validator, kLowest), kNumber, c.number);
    EXPECT_EQ(validator.SerializeAsString(), c.wire) << c.number;
    const auto back = Parsed<DataAccessReasonFormatValidator>(c.wire);
    EXPECT_TRUE(HasField(back, kLowest));
    EXPECT_FALSE(HasField(back, kHighest));
    EXPECT_EQ(IntField(MessageField(back, kLowest), kNumber), c.number);
  }
  // A wrapper that says 0 on the wire is an empty one.
  EXPECT_EQ(Parsed<DataAccessReasonFormatValidator::OptionalInt64>(Wire({0x08, 0x00}))
                .SerializeAsString(),
            "");
}

TEST(DataAccessReasonFormatValidatorTest, TextsThatAreNotUtf8DoNotParseButAreWritten) {
  // 0xFF never occurs in UTF-8, and C0 80 is an overlong form of the NUL character, which is
  // invalid as well. One case uses field 1 and the other field 2, so both texts are covered.
  for (const std::string& wire : {Wire({0x0A, 0x01, 0xFF}), Wire({0x12, 0x02, 0xC0, 0x80})}) {
    DataAccessReasonFormatValidator validator;
    EXPECT_FALSE(validator.ParseFromString(wire));
  }
  // Writing only reports the bad text.
  DataAccessReasonFormatValidator validator;
  validator.set_description(std::string(1, '\xFF'));
  EXPECT_EQ(validator.SerializeAsString(), Wire({0x0A, 0x01, 0xFF}));
}

TEST(DataAccessReasonFormatValidatorTest, MergeKeepsTargetTextsWhereTheSourceIsEmpty) {
  DataAccessReasonFormatValidator target;
  target.set_regex("r");
  SetField(MutableField(&target, kHighest), kNumber, 9);
  DataAccessReasonFormatValidator source;
  source.set_description("d");
  // Creates a wrapper in the source that is present but holds 0. Merging goes on inside the
  // wrapper, where 0 counts as not set, so the 9 in the target survives.
  MutableField(&source, kHighest);
  SetField(MutableField(&source, kLowest), kNumber, 1);
  target.MergeFrom(source);
  EXPECT_EQ(target.description(), "d");
  EXPECT_EQ(target.regex(), "r");
  EXPECT_EQ(IntField(MessageField(target, kHighest), kNumber), 9);
  EXPECT_EQ(IntField(MessageField(target, kLowest), kNumber), 1);
  tolva_testing::ExpectRoundTrips(target);

  target.Clear();
  EXPECT_FALSE(HasField(target, kLowest));
  EXPECT_EQ(target.SerializeAsString(), "");
}

TEST(JustificationsTest, KeepsUnknownFieldsAndNamesItsKinds) {
  EXPECT_EQ(Justifications().SerializeAsString(), "");
  const std::string wire = Wire({0x08, 0x05, 0x12, 0x01, 'x'});
  EXPECT_EQ(Parsed<Justifications>(wire).SerializeAsString(), wire);
  EXPECT_EQ(Justifications_JustificationType_Name(Justifications::INCIDENT_BREAK_GLASS),
            "INCIDENT_BREAK_GLASS");
  EXPECT_EQ(Justifications_JustificationType_Name(5), "INCIDENT_BREAK_GLASS");
  // A number without a name gives an empty string, not a failure.
  EXPECT_EQ(Justifications_JustificationType_Name(6), "");
  tolva_testing::ExpectEnumHelpers(
      Justifications::descriptor()->file(),
      {{TOLVA_ENUM_HELPERS(Justifications_JustificationType),
        {{0, 5}},
        {{0, "JUSTIFICATION_TYPE_UNSPECIFIED"}, {5, "INCIDENT_BREAK_GLASS"}, {6, ""}}}});
}

TEST(JustificationOptionsTest, KindsArePackedAndUnknownKindsKeptApart) {
  // justification_types one per tag: 1, 7, 5.
  const std::string wire = Wire({0xA8, 0xFF, 0xFE, 0xF9, 0x04, 0x01, 0xA8, 0xFF, 0xFE, 0xF9,
                                 0x04, 0x07, 0xA8, 0xFF, 0xFE, 0xF9, 0x04, 0x05});
  FieldOptions options;
  ASSERT_TRUE(options.ParseFromString(wire));
  // Values sent one per tag are accepted even though the field is declared packed. 7 is not a
  // known kind, so it goes to the unknown fields and the size is 2, not 3.
  ASSERT_EQ(options.ExtensionSize(justification_types), 2);
  EXPECT_EQ(options.GetExtension(justification_types, 0), Justifications::MANUAL_STRING);
  EXPECT_EQ(options.GetExtension(justification_types, 1), Justifications::INCIDENT_BREAK_GLASS);
  // The low three bits of the tag change from 0 to 2 (A8 becomes AA), and one length of 2 covers
  // 01 05. The 7 follows as a varint of its own, so its place between 1 and 5 is lost.
  EXPECT_EQ(options.SerializeAsString(), Wire({0xAA, 0xFF, 0xFE, 0xF9, 0x04, 0x02, 0x01, 0x05,
                                               0xA8, 0xFF, 0xFE, 0xF9, 0x04, 0x07}));
}

TEST(JustificationOptionsTest, ValidatorAndPrefixesRideOnFieldOptions) {
  // reason_format_validator {description: "a"}, reason_slash_prefixes "p", "q".
  const std::string wire =
      Wire({0xCA, 0x99, 0xA6, 0xDA, 0x05, 0x03, 0x0A, 0x01, 'a', 0xAA, 0xCB, 0xD9, 0x9D, 0x08,
            0x01, 'p', 0xAA, 0xCB, 0xD9, 0x9D, 0x08, 0x01, 'q'});
  FieldOptions options;
  ASSERT_TRUE(options.ParseFromString(wire));
  EXPECT_EQ(options.GetExtension(reason_format_validator).description(), "a");
  ASSERT_EQ(options.ExtensionSize(reason_slash_prefixes), 2);
  EXPECT_EQ(options.GetExtension(reason_slash_prefixes, 1), "q");
  // Extensions are written in number order, and 191443353 comes before 276221109, so input already
  // in that order comes back unchanged.
  EXPECT_EQ(options.SerializeAsString(), wire);
}

TEST(JustificationOptionsTest, EveryOptionIsOnFieldOptions) {
  struct Case {
    int number;
    const char* name;
    bool packed;
  };
  for (const Case& c : {Case{191443353, "reason_format_validator", false},
                        Case{166197237, "justification_types", true},
                        Case{276221109, "reason_slash_prefixes", false}}) {
    const auto* extension =
        DescriptorPool::generated_pool()->FindExtensionByNumber(FieldOptions::descriptor(), c.number);
    // The lookup gives null when no linked extension of FieldOptions has the number; the ASSERT
    // stops the test before the pointer is used.
    ASSERT_NE(extension, nullptr) << c.name;
    EXPECT_EQ(extension->full_name(), std::string("security.credentials.") + c.name);
    EXPECT_EQ(extension->is_packed(), c.packed) << c.name;
  }
}

}  // namespace
}  // namespace security::credentials
