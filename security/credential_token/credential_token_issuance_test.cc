/*
 * Pins the wire format and the schema of the token issuance messages. Fields are reached by number
 * through reflection helpers, and the expected bytes are written out by hand, so a changed number,
 * type or packing option shows up as a byte difference. Later tests cover the message-set
 * extension, its registration and the enumeration helpers.
 */
#include "security/credential_token/credential_token_issuance.pb.h"

#include <string>

#include "google/protobuf/descriptor.h"
#include "gtest/gtest.h"
#include "testing/protos/proto_fields.h"
#include "testing/protos/proto_round_trip.h"
#include "testing/protos/proto_schema_checks.h"
#include "util/status/message_set.pb.h"

namespace credential_token {
namespace {

using ::google::protobuf::DescriptorPool;
using ::proto2::bridge::MessageSet;
using ::tolva_testing::FieldSize;
using ::tolva_testing::HasField;
using ::tolva_testing::IntField;
using ::tolva_testing::MutableField;
using ::tolva_testing::Parsed;
using ::tolva_testing::SetField;
using ::tolva_testing::StringField;
using ::tolva_testing::Wire;

// These are field numbers. kMint belongs to EndUserCredentialTokenArgs and the others to
// EndUserCredentialTokenDescription, which is why two of them can be 1.
constexpr int kDelegate = 1;
constexpr int kRestrictions = 5;
constexpr int kComments = 6;
constexpr int kNumbers = 7;
constexpr int kMint = 1;

TEST(EndUserCredentialTokenDescriptionTest, NumbersAreWrittenOnePerTag) {
  EndUserCredentialTokenDescription description;
  SetField(&description, kNumbers, 1);
  SetField(&description, kNumbers, 300);
  // The tag 0x38 is field 7 as a varint (7 * 8 + 0). 300 is 2 * 128 + 44, so it is written as 0xAC
  // (44 with the continuation bit) and then 0x02.
  EXPECT_EQ(description.SerializeAsString(), Wire({0x38, 0x01, 0x38, 0xAC, 0x02}));
}

// The tag 0x3A is field 7 with a length (7 * 8 + 2), the packed form. A parser must accept both
// forms, but writing follows the schema, so the bytes change here.
TEST(EndUserCredentialTokenDescriptionTest, PackedNumbersParseAndAreWrittenOnePerTag) {
  const auto description =
      Parsed<EndUserCredentialTokenDescription>(Wire({0x3A, 0x02, 0x01, 0x02}));
  ASSERT_EQ(FieldSize(description, kNumbers), 2);
  EXPECT_EQ(IntField(description, kNumbers, 0), 1);
  EXPECT_EQ(IntField(description, kNumbers, 1), 2);
  EXPECT_EQ(description.SerializeAsString(), Wire({0x38, 0x01, 0x38, 0x02}));
}

TEST(EndUserCredentialTokenDescriptionTest, EmptyMessageSetIsPresentOnTheWire) {
  EndUserCredentialTokenDescription description;
  // Asking for the mutable message is enough to make the field present, even though nothing is put
  // into it.
  MutableField(&description, kRestrictions);
  EXPECT_EQ(description.SerializeAsString(), Wire({0x2A, 0x00}));
  const auto back = Parsed<EndUserCredentialTokenDescription>(Wire({0x2A, 0x00}));
  EXPECT_TRUE(HasField(back, kRestrictions));
  EXPECT_FALSE(HasField(back, kComments));
}

TEST(EndUserCredentialTokenDescriptionTest, FieldsAreWrittenInNumberOrderThenUnknownOnes) {
  // Field 9 (unknown) first, then 8, 6, 4, 3, 2 and a delegate of scope 1.
  const std::string wire = Wire({0x48, 0x09, 0x42, 0x01, 'h', 0x32, 0x00, 0x22, 0x01, 'd',
                                 0x18, 0x03, 0x10, 0x02, 0x0A, 0x02, 0x08, 0x01});
  const auto description = Parsed<EndUserCredentialTokenDescription>(wire);
  // Known fields come out in number order whatever order they came in. Field 9 moves from the
  // front to the end because unknown fields are written last; its two bytes are the ones cut off
  // for the text round trip below.
  EXPECT_EQ(description.SerializeAsString(),
            Wire({0x0A, 0x02, 0x08, 0x01, 0x10, 0x02, 0x18, 0x03, 0x22, 0x01, 'd', 0x32, 0x00,
                  0x42, 0x01, 'h', 0x48, 0x09}));
  // The text form has no place for an unknown field.
  tolva_testing::ExpectRoundTrips(
      Parsed<EndUserCredentialTokenDescription>(wire.substr(2)));
}

TEST(EndUserCredentialTokenDescriptionTest, UninitialisedDelegateLeavesTheDescriptionSo) {
  EndUserCredentialTokenDescription description;
  // A delegate whose account-user detail (field 2) lacks its required number.
  MutableField(MutableField(&description, kDelegate), 2);
  EXPECT_FALSE(description.IsInitialized());
  EndUserCredentialTokenDescription parsed;
  // ParseFromString() returns false when a required field is missing, although the bytes are well
  // formed; the partial variants skip that check on writing and reading.
  EXPECT_FALSE(parsed.ParseFromString(description.SerializePartialAsString()));
  EXPECT_TRUE(parsed.ParsePartialFromString(description.SerializePartialAsString()));
  // Parsing clears the message first, so the delegate read by the failed attempt is not counted a
  // second time.
  EXPECT_EQ(FieldSize(parsed, kDelegate), 1);
}

// One message-set item: type `type_id` (16343551 or 16343552), message
// {mint {1: "a"}}.
std::string ArgsItem(uint8_t last_type_byte) {
  // An item is a group (0x0B to 0x0C) with the type in field 2 and the message in field 3. The
  // type is a varint: 127 + 67 * 128 + 101 * 16384 = 1663487, plus the last byte times 2097152, so
  // 0x07 gives 16343551.
  return Wire({0x0B, 0x10, 0xFF, 0xC3, 0xE5, last_type_byte, 0x1A, 0x05, 0x0A, 0x03, 0x0A, 0x01,
               'a', 0x0C});
}

TEST(EndUserCredentialTokenArgsTest, MessageSetYieldsArgumentsOnlyUnderTheirIdentifier) {
  MessageSet set;
  ASSERT_TRUE(set.ParseFromString(ArgsItem(0x07)));
  ASSERT_TRUE(set.HasExtension(EndUserCredentialTokenArgs::message_set_extension));
  const EndUserCredentialTokenArgs& args =
      set.GetExtension(EndUserCredentialTokenArgs::message_set_extension);
  ASSERT_EQ(FieldSize(args, kMint), 1);
  EXPECT_EQ(StringField(tolva_testing::MessageField(args, kMint, 0), 1, 0), "a");
  EXPECT_EQ(set.SerializeAsString(), ArgsItem(0x07));

  MessageSet other;
  // With the last byte 0x08 the type no longer matches the extension, so the item is not exposed
  // as arguments, yet its bytes are kept and written back.
  ASSERT_TRUE(other.ParseFromString(ArgsItem(0x08)));
  EXPECT_FALSE(other.HasExtension(EndUserCredentialTokenArgs::message_set_extension));
  EXPECT_EQ(other.SerializeAsString(), ArgsItem(0x08));
}

TEST(EndUserCredentialTokenArgsTest, MergeAppendsTheSourceTokens) {
  EndUserCredentialTokenArgs target;
  SetField(MutableField(&target, kMint), 1, "a");
  EndUserCredentialTokenArgs source;
  SetField(MutableField(&source, kMint), 1, "b");
  // On a repeated field each MutableField() call adds an element, so "b" and "c" land in two
  // tokens, and the merged result has three.
  SetField(MutableField(&source, kMint), 2, "c");
  target.MergeFrom(source);
  EXPECT_EQ(target.SerializeAsString(), Wire({0x0A, 0x03, 0x0A, 0x01, 'a', 0x0A, 0x03, 0x0A,
                                              0x01, 'b', 0x0A, 0x03, 0x12, 0x01, 'c'}));
}

TEST(IssueResponseTest, KeepsUnknownFieldsAndNamesItsCodes) {
  EXPECT_EQ(IssueResponse().SerializeAsString(), "");
  const std::string wire = Wire({0x08, 0x07, 0x12, 0x01, 'x'});
  EXPECT_EQ(Parsed<IssueResponse>(wire).SerializeAsString(), wire);

  // The variable starts as OK, so the comparison with 7 shows that parsing the name really wrote
  // to it.
  IssueResponse_Code code = IssueResponse::OK;
  ASSERT_TRUE(IssueResponse_Code_Parse("REVOKED_END_USER_TOKEN", &code));
  EXPECT_EQ(code, 7);
  // A number without a name gives an empty string.
  EXPECT_EQ(IssueResponse_Code_Name(static_cast<IssueResponse_Code>(10)), "");
}

TEST(CredentialTokenIssuanceSchemaTest, EveryMessageAndEnumeration) {
  // One message's descriptor leads to the descriptor of its whole proto file, which the schema
  // helpers take as their input.
  const auto* file = IssueResponse::descriptor()->file();
  tolva_testing::ExpectDefaultsWhileAbsent(file, {});
  tolva_testing::ExpectFilledMessagesRoundTrip(file);
  tolva_testing::ExpectUnknownEnumNumbersKept(file);
  tolva_testing::ExpectEnumHelpers(
      file, {{TOLVA_ENUM_HELPERS(IssueResponse_Code),
              {{0, 9}},
              {{0, "OK"}, {7, "REVOKED_END_USER_TOKEN"}, {9, "REQUEST_THROTTLED_NO_RETRY"},
               {10, ""}}}});
}

TEST(CredentialTokenIssuanceSchemaTest, ArgumentsAreInTheMessageSetRegistry) {
  EXPECT_EQ(EndUserCredentialTokenArgs::kMessageSetExtensionFieldNumber, 16343551);
  const auto* extension = DescriptorPool::generated_pool()->FindExtensionByNumber(
      MessageSet::descriptor(), 16343551);
  // The lookup returns null for an unregistered number, so the test must stop here before the name
  // is read.
  ASSERT_NE(extension, nullptr);
  EXPECT_EQ(extension->full_name(), "credential_token.EndUserCredentialTokenArgs.message_set_extension");
}

}  // namespace
}  // namespace credential_token
