/*
 * Checks the logging parameters of a data access token, their usage enumeration, the credential
 * message that shares it, and how the parameters travel as a MessageSet extension. Much of it
 * turns on two proto2 rules: a message lacking a required field is not initialised, and an enum
 * number outside the declared range is kept as an unknown field. Where the requester is missing,
 * tests use the partial serializer. Byte strings from Wire fix field numbers, types and output
 * order.
 */
#include <cstdint>
#include <string>

#include "gtest/gtest.h"
#include "security/credentials/authenticator.pb.h"
#include "security/credentials/principal.pb.h"
#include "testing/protos/proto_fields.h"
#include "util/status/message_set.pb.h"

namespace security::credentials {
namespace {

using ::proto2::bridge::MessageSet;
using ::tolva_testing::FieldSize;
using ::tolva_testing::HasField;
using ::tolva_testing::IntField;
using ::tolva_testing::MutableField;
using ::tolva_testing::Parsed;
using ::tolva_testing::SetField;
using ::tolva_testing::Wire;

constexpr int kUsage = 4;

TEST(DataAccessTokenUsageTest, NumberedFromOne) {
  // Runs past both ends of the range 1 to 8, so a value added or removed at either edge is
  // noticed.
  for (int n = -1; n <= 10; ++n) {
    EXPECT_EQ(DataAccessTokenLoggingParams_Usage_IsValid(n), n >= 1 && n <= 8) << n;
  }
  EXPECT_EQ(DataAccessTokenLoggingParams_Usage_Name(static_cast<DataAccessTokenLoggingParams_Usage>(0)),
            "");
  DataAccessTokenLoggingParams_Usage usage;
  ASSERT_TRUE(DataAccessTokenLoggingParams_Usage_Parse("ENTERPRISE_DELEGATION", &usage));
  EXPECT_EQ(usage, 8);
}

TEST(DataAccessTokenLoggingParamsTest, Fixed32FieldIsFourLittleEndianBytes) {
  DataAccessTokenLoggingParams params;
  // 258 is 0x0102, so the low byte 02 comes first. Tag 4D is field 9 with wire type 5, a fixed
  // four-byte value.
  SetField(&params, 9, 258);
  EXPECT_FALSE(params.IsInitialized());
  // The partial form is needed because the required requester is not set.
  EXPECT_EQ(params.SerializePartialAsString(), Wire({0x4D, 0x02, 0x01, 0x00, 0x00}));

  // The largest 32-bit value must read back as 4294967295; a signed field would give -1. The
  // int64_t type keeps the number whole on the way in.
  SetField(&params, 11, int64_t{0xFFFFFFFF});
  const std::string wire = params.SerializePartialAsString();
  EXPECT_EQ(wire, Wire({0x4D, 0x02, 0x01, 0x00, 0x00, 0x5D, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(IntField(Parsed<DataAccessTokenLoggingParams>(wire), 11), int64_t{0xFFFFFFFF});
}

TEST(DataAccessTokenLoggingParamsTest, InitialisedExactlyWhenItsRequesterIs) {
  DataAccessTokenLoggingParams params;
  // Touching the requester is enough to make it present, even with nothing in it; it is written as
  // field 3 with length 0.
  params.mutable_requester();
  EXPECT_TRUE(params.IsInitialized());
  EXPECT_EQ(params.SerializeAsString(), Wire({0x1A, 0x00}));

  // The check goes down into submessages: an empty email_owner lacks something it requires, which
  // makes the whole message uninitialised. Parsing its bytes then returns false, although they are
  // well formed.
  params.mutable_requester()->mutable_email_owner();
  EXPECT_FALSE(params.IsInitialized());
  DataAccessTokenLoggingParams parsed;
  EXPECT_FALSE(parsed.ParseFromString(params.SerializePartialAsString()));
  params.clear_requester();
  EXPECT_FALSE(params.has_requester());
  EXPECT_FALSE(params.IsInitialized());

  // Everything else set does not make up for it.
  SetField(&params, 1, 1);
  SetField(MutableField(&params, 2), 1, 1);
  SetField(&params, kUsage, DataAccessTokenLoggingParams::ADMIN);
  SetField(&params, 6, "s");
  SetField(&params, 8, true);
  EXPECT_FALSE(params.IsInitialized());
}

TEST(DataAccessTokenLoggingParamsTest, UsageZeroFromTheWireIsUnsetAndWrittenBack) {
  const DataAccessTokenLoggingParams params =
      Parsed<DataAccessTokenLoggingParams>(Wire({0x20, 0x00}));
  // 0 is no usage, so the pair 20 00 is stored as unknown. The field stays unset and reads as its
  // default, 1, while the original bytes are still written back.
  EXPECT_FALSE(HasField(params, kUsage));
  EXPECT_EQ(IntField(params, kUsage), DataAccessTokenLoggingParams::UNSPECIFIED);
  EXPECT_EQ(IntField(params, kUsage), 1);
  EXPECT_EQ(params.SerializePartialAsString(), Wire({0x20, 0x00}));
}

TEST(DataAccessTokenLoggingParamsTest, ClearPutsTheUsageBackToOne) {
  DataAccessTokenLoggingParams params;
  EXPECT_EQ(IntField(params, kUsage), 1);
  SetField(&params, kUsage, DataAccessTokenLoggingParams::LOAD_TEST);
  EXPECT_EQ(params.SerializePartialAsString(), Wire({0x20, 0x07}));
  // Clear restores the declared default of 1, not zero, and drops presence, so nothing is written
  // afterwards.
  params.Clear();
  EXPECT_FALSE(HasField(params, kUsage));
  EXPECT_EQ(IntField(params, kUsage), 1);
  EXPECT_EQ(params.SerializePartialAsString(), "");
}

TEST(DataAccessTokenLoggingParamsTest, FieldsInNumberOrderThenUnknownOnes) {
  // Field 5 (varint 1) is no field here; the others are read in reverse.
  const DataAccessTokenLoggingParams params = Parsed<DataAccessTokenLoggingParams>(
      Wire({0x28, 0x01, 0x5D, 0x01, 0x00, 0x00, 0x00, 0x40, 0x01, 0x32, 0x01, 's', 0x20, 0x02,
            0x1A, 0x00, 0x12, 0x02, 0x08, 0x03, 0x08, 0x09}));
  EXPECT_TRUE(params.IsInitialized());
  // Known fields come out as 1, 2, 3, 4, 6, 8, 11 whatever their order on input. Field 5 would fit
  // between them by number but goes last because it is unknown.
  EXPECT_EQ(params.SerializeAsString(),
            Wire({0x08, 0x09, 0x12, 0x02, 0x08, 0x03, 0x1A, 0x00, 0x20, 0x02, 0x32, 0x01, 's',
                  0x40, 0x01, 0x5D, 0x01, 0x00, 0x00, 0x00, 0x28, 0x01}));
}

TEST(DataAccessTokenLoggingParamsTest, MergeAppendsReasonsAndMergesTheRequester) {
  DataAccessTokenLoggingParams target;
  SetField(MutableField(&target, 2), 3, "a");
  target.mutable_requester()->set_scope(PrincipalProto::HOST);
  DataAccessTokenLoggingParams source;
  SetField(MutableField(&source, 2), 3, "b");
  SetField(source.mutable_requester()->mutable_host(), 1, "h");
  target.MergeFrom(source);
  // Field 2 is repeated, so the two reasons are kept side by side. The requester is a single
  // message and is merged field by field, which is why the scope from the target and the host from
  // the source are both there.
  EXPECT_EQ(FieldSize(target, 2), 2);
  EXPECT_EQ(target.requester().scope(), PrincipalProto::HOST);
  EXPECT_TRUE(target.requester().has_host());
  EXPECT_TRUE(target.IsInitialized());
}

// An item of type 16225877 holding {requester: {}}; with another type the
// same item stays an unknown item of the set.
std::string LoggingParamsItem(uint8_t first_type_byte) {
  // 0B and 0C open and close the item group, 10 introduces the type number and 1A the payload of 2
  // bytes. The type is a varint with its low seven bits first, so D5 AC DE 07 gives 16225877, and
  // D6 in front gives 16225878.
  return Wire({0x0B, 0x10, first_type_byte, 0xAC, 0xDE, 0x07, 0x1A, 0x02, 0x1A, 0x00, 0x0C});
}

TEST(DataAccessTokenLoggingParamsTest, MessageSetCarriesItUnderItsTypeOnly) {
  const MessageSet set = Parsed<MessageSet>(LoggingParamsItem(0xD5));
  ASSERT_TRUE(set.HasExtension(DataAccessTokenLoggingParams::message_set_extension));
  EXPECT_TRUE(
      set.GetExtension(DataAccessTokenLoggingParams::message_set_extension).has_requester());
  EXPECT_EQ(set.SerializeAsString(), LoggingParamsItem(0xD5));
  EXPECT_EQ(DataAccessTokenLoggingParams::kMessageSetExtensionFieldNumber, 16225877);

  // A set built in code must give the same bytes as the parsed one.
  MessageSet built;
  built.MutableExtension(DataAccessTokenLoggingParams::message_set_extension)->mutable_requester();
  EXPECT_EQ(built.SerializeAsString(), LoggingParamsItem(0xD5));

  const MessageSet other = Parsed<MessageSet>(LoggingParamsItem(0xD6));
  EXPECT_FALSE(other.HasExtension(DataAccessTokenLoggingParams::message_set_extension));
  EXPECT_EQ(other.SerializeAsString(), LoggingParamsItem(0xD6));
}

TEST(DataAccessTokenLoggingParamsTest, MessageSetIsNotInitialisedWithoutTheRequester) {
  MessageSet set;
  set.MutableExtension(DataAccessTokenLoggingParams::message_set_extension);
  // The check reaches into extensions, so a set is only as complete as the messages it carries.
  EXPECT_FALSE(set.IsInitialized());
}

TEST(RequesterCredentialTest, DefaultsAndNumbersOutsideTheEnumerations) {
  const RequesterCredential empty;
  EXPECT_EQ(IntField(empty, 1), AuthenticatorProto::NONE_REQUIRED);
  EXPECT_EQ(IntField(empty, 2), DataAccessTokenLoggingParams::UNSPECIFIED);
  EXPECT_EQ(empty.SerializeAsString(), "");

  // Field 1 = 19 and field 2 = 9: both stay unknown.
  const RequesterCredential outside = Parsed<RequesterCredential>(Wire({0x10, 0x09, 0x08, 0x13}));
  EXPECT_FALSE(HasField(outside, 1));
  EXPECT_FALSE(HasField(outside, 2));
  // Unknown fields keep their order of arrival, so field 2 stays ahead of field 1 here.
  EXPECT_EQ(outside.SerializeAsString(), Wire({0x10, 0x09, 0x08, 0x13}));

  // The same layout with 18 and 8, which both enumerations accept. Now the fields are known and
  // are written in number order, field 1 first.
  const RequesterCredential inside = Parsed<RequesterCredential>(Wire({0x10, 0x08, 0x08, 0x12}));
  EXPECT_EQ(IntField(inside, 1), AuthenticatorProto::VIDEO_SERVICE_ACCESS_DELEGATION_TOKEN);
  EXPECT_EQ(IntField(inside, 2), DataAccessTokenLoggingParams::ENTERPRISE_DELEGATION);
  EXPECT_EQ(inside.SerializeAsString(), Wire({0x08, 0x12, 0x10, 0x08}));
}

}  // namespace
}  // namespace security::credentials
