/*
 * Checks the wire form of the full end-user credentials and of their loggable counterpart, which
 * share much of their layout but not all of their field numbers. Messages built through the
 * generated setters are compared with literal bytes, and literal bytes are parsed to see which
 * values become fields and which stay unknown. Further tests follow required fields through nested
 * messages, carry both forms in a message set, and merge and clear a filled message. The expected
 * bytes are a contract: renumbering a field or enumerator in the schema makes them differ.
 */
#include "security/credentials/end_user_credentials.pb.h"

#include <string>

#include "gtest/gtest.h"
#include "security/credentials/authenticator.pb.h"
#include "security/credentials/user_principal.pb.h"
#include "testing/protos/proto_fields.h"
#include "util/status/message_set.pb.h"

namespace security::credentials {
namespace {

using ::proto2::bridge::MessageSet;
using ::tolva_testing::HasField;
using ::tolva_testing::IntField;
using ::tolva_testing::Parsed;
using ::tolva_testing::SetField;
using ::tolva_testing::Wire;

// The reason is added first but has field number 5 (0x2A), so it follows both credentials of field
// 1 (0x0A). An empty credential still takes its tag and a zero length, which keeps its place in
// the list.
TEST(EndUserCredentialsTest, RepeatedCredentialsComeBeforeTheReasons) {
  EndUserCredentialsProto credentials;
  credentials.add_data_access_reason();
  credentials.add_credential();
  credentials.add_credential()->set_authenticator_type_1(AuthenticatorProto::TESTING);
  EXPECT_EQ(credentials.SerializeAsString(),
            Wire({0x0A, 0x00, 0x0A, 0x02, 0x08, 0x07, 0x2A, 0x00}));
}

// Number 4 (0x22) holds the attributes in the full form and the reasons in the loggable one, and
// number 5 (0x2A) the reverse. Bytes of one form must therefore not be parsed as the other, since
// both fields are length-delimited and the mix-up need not fail.
TEST(EndUserCredentialsTest, ReasonsAndAttributesSwapNumbersInTheLoggableForm) {
  EndUserCredentialsProto credentials;
  credentials.add_data_access_reason();
  credentials.mutable_iam_attributes()->set_string_1("a");
  EXPECT_EQ(credentials.SerializeAsString(), Wire({0x22, 0x03, 0x0A, 0x01, 0x61, 0x2A, 0x00}));

  LoggableEndUserCredentialsProto loggable;
  loggable.add_data_access_reason();
  loggable.mutable_iam_attributes()->set_bool_1(true);
  EXPECT_EQ(loggable.SerializeAsString(), Wire({0x22, 0x00, 0x2A, 0x02, 0x08, 0x01}));
}

// The loop runs one past each end of the valid range. On the wire 4 is kept as an unknown field,
// so has-checks report it absent, while 3 is read as ANONYMOUS.
TEST(EndUserCredentialsTest, AccessAssertionOutsideZeroToThreeStaysUnknown) {
  for (int n = -1; n <= 4; ++n) {
    EXPECT_EQ(EndUserCredentialsProto_AccessAssertion_IsValid(n), n >= 0 && n <= 3) << n;
  }
  EXPECT_EQ(EndUserCredentialsProto_AccessAssertion_Name(
                static_cast<EndUserCredentialsProto_AccessAssertion>(4)),
            "");
  const auto outside = Parsed<EndUserCredentialsProto>(Wire({0x18, 0x04}));
  EXPECT_FALSE(HasField(outside, 3));
  EXPECT_EQ(outside.SerializeAsString(), Wire({0x18, 0x04}));
  const auto inside = Parsed<LoggableEndUserCredentialsProto>(Wire({0x18, 0x03}));
  EXPECT_EQ(IntField(inside, 3), EndUserCredentialsProto::ANONYMOUS);
}

// The approver's account user has a required field 1. The gap is reported by the parameters
// themselves and by either credentials message that holds them, whether they were copied in or
// built in place.
TEST(EndUserCredentialsTest, ApproverWithoutItsRequiredFieldLeavesBothUninitialised) {
  InternalAccessParams params;
  params.add_preferred_approver()->mutable_account_user();
  EXPECT_FALSE(params.IsInitialized());
  EndUserCredentialsProto credentials;
  *credentials.mutable_internal_access_params_6() = params;
  EXPECT_FALSE(credentials.IsInitialized());

  LoggableEndUserCredentialsProto loggable;
  loggable.mutable_internal_access_params_6()->add_preferred_approver()->mutable_account_user();
  EXPECT_FALSE(loggable.IsInitialized());
  // Presence is what counts, not the value: an explicit 0 satisfies the required field.
  SetField(loggable.mutable_internal_access_params_6()
               ->mutable_preferred_approver(0)
               ->mutable_account_user(),
           1, int64_t{0});
  EXPECT_TRUE(loggable.IsInitialized());

  // The IAM attributes and reasons are not consulted.
  EndUserCredentialsProto with_attributes;
  with_attributes.mutable_iam_attributes();
  with_attributes.add_data_access_reason();
  EXPECT_TRUE(with_attributes.IsInitialized());
}

// 0x40 is field 8 and 0x38 is field 7, both as varints. They are stored as unknown fields, which
// are written after the known ones, so input that already has that order comes back byte for byte.
TEST(EndUserCredentialsTest, NumbersInTheExtensionRangeAreKeptAfterTheFields) {
  // Field 8 (in range 7 to 8) and field 7 of the loggable form, no extension
  // registered for either: kept and written back.
  const std::string eight = Wire({0x0A, 0x00, 0x40, 0x01});
  EXPECT_EQ(Parsed<EndUserCredentialsProto>(eight).SerializeAsString(), eight);
  const std::string seven = Wire({0x38, 0x05});
  EXPECT_EQ(Parsed<LoggableEndUserCredentialsProto>(seven).SerializeAsString(), seven);
}

// A message-set item of the given type id bytes holding {field 3 = 2}.
std::string Item(std::initializer_list<uint8_t> type_id) {
  // The type id is passed as ready-made varint bytes between the group start (0x0B), the type tag
  // (0x10) and the two-byte message 0x18 0x02. The group end 0x0C closes the item.
  std::string item = Wire({0x0B, 0x10});
  item += Wire(type_id);
  return item + Wire({0x1A, 0x02, 0x18, 0x02, 0x0C});
}

TEST(EndUserCredentialsTest, MessageSetsCarryBothFormsUnderTheirTypeIds) {
  EXPECT_EQ(EndUserCredentialsProto::kMessageSetExtensionFieldNumber, 17836516);
  EXPECT_EQ(LoggableEndUserCredentialsProto::kMessageSetExtensionFieldNumber, 17859795);

  // E4 D3 C0 08 decodes to 100 + 83 * 128 + 64 * 16384 + 8 * 2097152 = 17836516, the type id of
  // the full form.
  const std::string full = Item({0xE4, 0xD3, 0xC0, 0x08});
  const MessageSet with_full = Parsed<MessageSet>(full);
  ASSERT_TRUE(with_full.HasExtension(EndUserCredentialsProto::message_set_extension));
  EXPECT_EQ(with_full.GetExtension(EndUserCredentialsProto::message_set_extension)
                .access_assertion_3(),
            EndUserCredentialsProto::SINGLE_USER);
  // Both forms can read the same payload, so the type id alone decides which extension the item
  // fills.
  EXPECT_FALSE(with_full.HasExtension(LoggableEndUserCredentialsProto::message_set_extension));

  const std::string loggable = Item({0xD3, 0x89, 0xC2, 0x08});
  const MessageSet with_loggable = Parsed<MessageSet>(loggable);
  ASSERT_TRUE(with_loggable.HasExtension(LoggableEndUserCredentialsProto::message_set_extension));
  EXPECT_EQ(with_loggable.GetExtension(LoggableEndUserCredentialsProto::message_set_extension)
                .access_assertion_3(),
            EndUserCredentialsProto::SINGLE_USER);

  MessageSet built;
  built.MutableExtension(EndUserCredentialsProto::message_set_extension)
      ->set_access_assertion_3(EndUserCredentialsProto::SINGLE_USER);
  EXPECT_EQ(built.SerializeAsString(), full);
}

// Merging appends repeated entries, recursing into the access parameters to do so: "a" stays at
// index 0 and "b" lands at index 1. The source never sets the access assertion, so the target
// keeps its own value instead of being reset to a default.
TEST(EndUserCredentialsTest, ClearAndMerge) {
  EndUserCredentialsProto target;
  target.add_credential();
  target.set_access_assertion_3(EndUserCredentialsProto::ALL_PRINCIPALS);
  target.mutable_internal_access_params_6()->add_oncall_rotation_2()->set_string_1("a");
  EndUserCredentialsProto source;
  source.add_credential()->set_authenticator_type_1(AuthenticatorProto::TESTING);
  source.mutable_internal_access_params_6()->add_oncall_rotation_2()->set_string_1("b");
  target.MergeFrom(source);
  ASSERT_EQ(target.credential_size(), 2);
  EXPECT_EQ(target.credential(1).authenticator_type_1(), AuthenticatorProto::TESTING);
  EXPECT_EQ(target.access_assertion_3(), EndUserCredentialsProto::ALL_PRINCIPALS);
  ASSERT_EQ(target.internal_access_params_6().oncall_rotation_2_size(), 2);
  EXPECT_EQ(target.internal_access_params_6().oncall_rotation_2(1).string_1(), "b");

  // After clearing, the nested parameters must also read as absent, not merely empty, or a tag
  // with zero length would still be written.
  target.Clear();
  EXPECT_EQ(target.SerializeAsString(), "");
  EXPECT_FALSE(target.has_internal_access_params_6());
}

}  // namespace
}  // namespace security::credentials
