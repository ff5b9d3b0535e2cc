/*
 * Checks the loggable authenticator and the records it can carry, mostly by comparing serialized
 * bytes. Fields are reached by number through the reflection helpers, or through accessors where
 * there are some. The cases cover what a log reader depends on: tag bytes, field order, defaults,
 * numbers the schema leaves out, merging, and required fields that are missing further down. Where
 * a field or enumerator is unknown, the tests expect its bytes to be kept and moved behind the
 * known fields, not dropped.
 */
#include <memory>
#include <string>

#include "google/protobuf/any.pb.h"
#include "google/protobuf/message.h"
#include "gtest/gtest.h"
#include "security/credentials/authenticator.pb.h"
#include "security/credentials/loggable_authenticator_records.pb.h"
#include "security/token_issuance/token_issuance.pb.h"
#include "testing/protos/proto_fields.h"

namespace security::credentials {
namespace {

using ::tolva_testing::FieldSize;
using ::tolva_testing::HasField;
using ::tolva_testing::IntField;
using ::tolva_testing::MessageField;
using ::tolva_testing::MutableField;
using ::tolva_testing::Parsed;
using ::tolva_testing::SetField;
using ::tolva_testing::StringField;
using ::tolva_testing::Wire;

// Field 16 with a length gives the tag 16 * 8 + 2 = 130, which no longer fits in seven bits and
// becomes 82 01. The type (15) and the member's field number (16) are separate numbers and need
// not match.
TEST(LoggableAuthenticatorTest, TokenIssuanceTakesTwoTagBytes) {
  LoggableAuthenticatorProto authenticator;
  SetField(&authenticator, 1, AuthenticatorProto::TOKEN_ISSUANCE);
  authenticator.mutable_loggable_token_issuance();
  EXPECT_EQ(authenticator.SerializeAsString(), Wire({0x08, 0x0F, 0x82, 0x01, 0x00}));
  EXPECT_EQ(authenticator.authenticator_case(), 16);
}

// 0x62 is field 12, which the schema does not define. Had it been a member of the oneof, reading
// it after field 9 would have cleared that one; being unknown, it changes nothing.
TEST(LoggableAuthenticatorTest, FieldTwelveIsUnknownAndLeavesTheMemberAlone) {
  // Field 9 {}, then field 12 "x".
  const LoggableAuthenticatorProto authenticator =
      Parsed<LoggableAuthenticatorProto>(Wire({0x4A, 0x00, 0x62, 0x01, 'x'}));
  EXPECT_EQ(authenticator.authenticator_case(), 9);
  EXPECT_EQ(authenticator.SerializeAsString(), Wire({0x4A, 0x00, 0x62, 0x01, 'x'}));
  EXPECT_EQ(LoggableAuthenticatorProto::descriptor()->FindFieldByNumber(12), nullptr);
}

TEST(FieldlessMessagesTest, WriteNothingButWhatTheyRead) {
  // Three unknown fields: field 1 as a varint, field 3 as text and field 1 again as four fixed
  // bytes (0x0D). Using number 1 twice with different wire types shows that the bytes are kept as
  // read, in order and without merging.
  const std::string wire = Wire({0x08, 0x01, 0x1A, 0x01, 'x', 0x0D, 0x01, 0x02, 0x03, 0x04});
  // The casts give the list a single element type, which the compiler needs to deduce it from
  // pointers to six different classes.
  for (const google::protobuf::Message* prototype : {
           static_cast<const google::protobuf::Message*>(
               &ServiceIdentityRoleProto::default_instance()),
           static_cast<const google::protobuf::Message*>(
               &CrossUniverseDataAccessTokenPlaceholderProto::default_instance()),
           static_cast<const google::protobuf::Message*>(
               &LoggableUlvaneAuthTokenProto::default_instance()),
           static_cast<const google::protobuf::Message*>(
               &LoggableAccountExternalAuthenticatorProto::default_instance()),
           static_cast<const google::protobuf::Message*>(
               &LoggableSimpleSecretProto::default_instance()),
           static_cast<const google::protobuf::Message*>(
               &LoggableVideoServiceAuthorizationToken::default_instance()),
       }) {
    // New() returns an empty message of the prototype's own type, which the caller has to delete.
    // The shared default instance itself is never parsed into.
    std::unique_ptr<google::protobuf::Message> message(prototype->New());
    EXPECT_EQ(prototype->GetDescriptor()->field_count(), 0);
    EXPECT_EQ(message->SerializeAsString(), "");
    ASSERT_TRUE(message->ParseFromString(wire));
    EXPECT_EQ(message->SerializeAsString(), wire) << prototype->GetTypeName();
  }
}

// Field 10 is repeated, so an empty text is an element of its own (52 00) and is not skipped. For
// the membership in field 9 an empty name is enough, because a required field must be present but
// may be empty.
TEST(LoggableInternalSsoTicketTest, EmptyTextsAreWrittenAndMembershipsNeedTheirName) {
  LoggableInternalSsoTicketProto ticket;
  SetField(&ticket, 10, "");
  SetField(&ticket, 10, "x");
  EXPECT_EQ(ticket.SerializeAsString(), Wire({0x52, 0x00, 0x52, 0x01, 'x'}));

  google::protobuf::Message* membership = MutableField(&ticket, 9);
  SetField(membership, 2, true);
  EXPECT_FALSE(ticket.IsInitialized());
  SetField(membership, 1, "");
  EXPECT_TRUE(ticket.IsInitialized());
}

// Field 17 gives the tag 17 * 8 = 136, written as 88 01; numbers below 16 need one byte. Field 25
// is only touched, which writes an empty message.
TEST(LoggableServiceControlTokenTest, HighFieldNumbersTakeTwoTagBytes) {
  LoggableServiceControlTokenProto token;
  SetField(&token, 17, 1);
  EXPECT_EQ(token.SerializeAsString(), Wire({0x88, 0x01, 0x01}));
  SetField(&token, 22, 2);
  MutableField(&token, 25);
  SetField(&token, 26, "z");
  EXPECT_EQ(token.SerializeAsString(),
            Wire({0x88, 0x01, 0x01, 0xB0, 0x01, 0x02, 0xCA, 0x01, 0x00, 0xD2, 0x01, 0x01, 'z'}));
}

// The invalid 3 comes before the valid 2, and field 15 reads 2. In the output the known fields
// come in number order, then the unknown ones in the order they arrived: 3, then the rejected 15.
TEST(LoggableServiceControlTokenTest, FieldsItDoesNotCarryAreWrittenAfterTheKnownOnes) {
  // Field 3 "s", field 15 = 3 (outside the account types), field 15 = 2, field 1 "a".
  const auto token = Parsed<LoggableServiceControlTokenProto>(
      Wire({0x1A, 0x01, 's', 0x78, 0x03, 0x78, 0x02, 0x0A, 0x01, 'a'}));
  EXPECT_EQ(IntField(token, 15), LoggableServiceControlTokenProto::SERVICE_ACCOUNT);
  EXPECT_EQ(token.SerializeAsString(),
            Wire({0x0A, 0x01, 'a', 0x78, 0x02, 0x1A, 0x01, 's', 0x78, 0x03}));
  for (int n = -1; n <= 3; ++n) {
    EXPECT_EQ(
        LoggableServiceControlTokenProto_LoggableServiceControlTokenAccountType_IsValid(n),
        n >= 0 && n <= 2)
        << n;
  }
}

// Each call for field 1 adds a new record, so the source has two records with one field each.
// Merging puts them after the target's own record and does not combine records that look related.
TEST(LoggableManagedReauthTokenTest, MergeAppendsTheSourcesRecords) {
  LoggableManagedReauthTokenProto target;
  SetField(MutableField(&target, 1), 1, "t");
  LoggableManagedReauthTokenProto source;
  SetField(MutableField(&source, 1), 2, 5);
  SetField(MutableField(&source, 1), 1, "s");
  target.MergeFrom(source);
  ASSERT_EQ(FieldSize(target, 1), 3);
  EXPECT_EQ(StringField(MessageField(target, 1, 0), 1), "t");
  EXPECT_EQ(IntField(MessageField(target, 1, 1), 2), 5);
  EXPECT_EQ(StringField(MessageField(target, 1, 2), 1), "s");
}

// The default of field 8 is 1, not 0. An unset field therefore reads as UNSPECIFIED, and clearing
// brings that back without marking the field as set.
TEST(LoggableDataAccessTokenTest, UsageReadsUnspecifiedUntilSet) {
  LoggableDataAccessTokenProto token;
  EXPECT_EQ(token.SerializeAsString(), "");
  EXPECT_EQ(IntField(token, 8), DataAccessTokenLoggingParams::UNSPECIFIED);
  SetField(&token, 8, DataAccessTokenLoggingParams::ADMIN);
  EXPECT_EQ(token.SerializeAsString(), Wire({0x40, 0x03}));
  token.Clear();
  EXPECT_FALSE(HasField(token, 8));
  EXPECT_EQ(IntField(token, 8), 1);

  // 0 is not a usage, so it is kept as an unknown field. Code that reads the field sees the
  // default 1, while the bytes still say 0.
  const auto zero = Parsed<LoggableDataAccessTokenProto>(Wire({0x40, 0x00}));
  EXPECT_FALSE(HasField(zero, 8));
  EXPECT_EQ(IntField(zero, 8), 1);
  EXPECT_EQ(zero.SerializeAsString(), Wire({0x40, 0x00}));

  LoggableAccountIssueProto::LoggableDatInfo info;
  EXPECT_EQ(IntField(info, 1), 1);
  EXPECT_EQ(info.SerializeAsString(), "");
}

// Fields 1 to 11 appear in order in the bytes, from tag 0x08 to tag 0x5A. Empty messages still
// show up as a tag and a zero length, as with the scope (1A 00).
TEST(LoggableDataAccessTokenTest, EveryFieldInNumberOrder) {
  LoggableDataAccessTokenProto token;
  SetField(&token, 1, 1);
  SetField(MutableField(&token, 2), 2, 2);
  token.mutable_scope();
  SetField(&token, 4, 4);
  SetField(&token, 5, 5);
  SetField(&token, 6, "6");
  token.mutable_standard_dat_scope();
  SetField(&token, 8, DataAccessTokenLoggingParams::TRANSACTION);
  SetField(&token, 9, "9");
  token.add_delegate();
  token.mutable_requester();
  const std::string wire = Wire({0x08, 0x01, 0x12, 0x02, 0x10, 0x02, 0x1A, 0x00, 0x20, 0x04, 0x28,
                                 0x05, 0x32, 0x01, '6', 0x3A, 0x00, 0x40, 0x06, 0x4A, 0x01, '9',
                                 0x52, 0x00, 0x5A, 0x00});
  EXPECT_EQ(token.SerializeAsString(), wire);
  EXPECT_EQ(Parsed<LoggableDataAccessTokenProto>(wire).SerializeAsString(), wire);
}

TEST(LoggableDataAccessTokenTest, NotInitialisedWhenAPrincipalOrScopeIsNot) {
  LoggableDataAccessTokenProto token;
  token.mutable_requester()->mutable_host();
  EXPECT_FALSE(token.IsInitialized());
  token.clear_requester();
  EXPECT_TRUE(token.IsInitialized());

  token.add_delegate();
  // The first delegate is empty and therefore complete; the second lacks a required field. The
  // check must look past the first element to find it.
  token.add_delegate()->mutable_ldap_group();
  EXPECT_FALSE(token.IsInitialized());
  token.clear_delegate();
  EXPECT_TRUE(token.IsInitialized());

  token.mutable_standard_dat_scope()->add_user_scopes_1()->mutable_principal_id()->mutable_host();
  EXPECT_FALSE(token.IsInitialized());
  token.clear_standard_dat_scope();
  // The same gap as above, now reached through an extension of the token scope instead of the
  // token's own field. Clearing the direct field first makes sure that this path alone causes the
  // failure.
  token.mutable_scope()
      ->MutableExtension(security::data_access::StandardDatScopeProto::dat_scope_extension)
      ->add_user_scopes_1()
      ->mutable_principal_id()
      ->mutable_host();
  EXPECT_FALSE(token.IsInitialized());
}

// The same bytes, field 1 = 10, are an unknown field to the loggable universe and a readable value
// to the full one. Data copied from one to the other by bytes keeps the number, but the loggable
// side reports it absent.
TEST(LoggableTokenIssuanceTest, UniverseHereDropsNumbersTheUniverseKeeps) {
  const std::string wire = Wire({0x08, 0x0A});
  const auto loggable =
      Parsed<LoggableTokenIssuanceProto::LoggableTokenIssuanceUniverse>(wire);
  EXPECT_FALSE(HasField(loggable, 1));
  EXPECT_EQ(loggable.SerializeAsString(), wire);
  const auto universe = Parsed<token_issuance::TokenIssuanceUniverse>(wire);
  EXPECT_EQ(IntField(universe, 1), 10);

  // For field 2 the value 4 is unknown and 3 is FAKE, so 3 is what it reads even though 4 came
  // first. The 4 moves behind both known fields when written.
  const auto realm = Parsed<LoggableTokenIssuanceProto::LoggableTokenIssuanceUniverse>(
      Wire({0x10, 0x04, 0x10, 0x03, 0x08, 0x09}));
  EXPECT_EQ(IntField(realm, 1), token_issuance::CLUSTER_NOTARY_APPROVAL);
  EXPECT_EQ(IntField(realm, 2), token_issuance::TokenIssuanceUniverse::FAKE);
  EXPECT_EQ(realm.SerializeAsString(), Wire({0x08, 0x09, 0x10, 0x03, 0x10, 0x04}));
}

// Fields 4 and 6 are known and come first, in number order. Fields 5 and 2 are unknown and keep
// the order of arrival, so 5 stands before 2.
TEST(LoggableTokenIssuanceTest, PayloadsAreAnyAndFieldsTwoAndFiveFollowFieldSix) {
  // Field 5 "e", field 6 Any {type url "u"}, field 2 (varint 1), field 4 Any {value "v"}.
  const auto issuance = Parsed<LoggableTokenIssuanceProto>(
      Wire({0x2A, 0x01, 'e', 0x32, 0x03, 0x0A, 0x01, 'u', 0x10, 0x01, 0x22, 0x03, 0x12, 0x01,
            'v'}));
  EXPECT_EQ(issuance.loggable_unsigned_platform_payload().type_url(), "u");
  EXPECT_EQ(issuance.loggable_platform_payload().value(), "v");
  EXPECT_EQ(issuance.SerializeAsString(),
            Wire({0x22, 0x03, 0x12, 0x01, 'v', 0x32, 0x03, 0x0A, 0x01, 'u', 0x2A, 0x01, 'e', 0x10,
                  0x01}));
}

// Field 2 is repeated and grows to two entries, field 3 is absent in the source and keeps its 3,
// and field 6 is a single message that is merged: the target's empty origin takes over the
// source's 5.
TEST(LoggableAccountIssueTest, MergeAppendsCredentialsAndMergesTheOrigin) {
  LoggableAccountIssueProto target;
  SetField(MutableField(&target, 2), 1, 1);
  SetField(&target, 3, 3);
  MutableField(&target, 6);
  LoggableAccountIssueProto source;
  SetField(MutableField(&source, 2), 1, 2);
  SetField(MutableField(&source, 6), 1, LoggableCredentialOrigin::CHILD_IMPERSONATION);
  target.MergeFrom(source);
  EXPECT_EQ(target.SerializeAsString(),
            Wire({0x12, 0x02, 0x08, 0x01, 0x12, 0x02, 0x08, 0x02, 0x18, 0x03, 0x32, 0x02, 0x08,
                  0x05}));
}

TEST(LoggableAccountIssueTest, NotInitialisedWhenTheRequesterOfItsDataAccessInfoIsNot) {
  LoggableAccountIssueProto issue;
  // The cast relies on field 5 being a LoggableDatInfo. The pointer refers into the issue, so
  // adding a requester through it changes what the issue reports.
  auto* info = static_cast<LoggableAccountIssueProto::LoggableDatInfo*>(MutableField(&issue, 5));
  EXPECT_TRUE(issue.IsInitialized());
  info->mutable_requester()->mutable_oauth_consumer();
  EXPECT_FALSE(issue.IsInitialized());
}

}  // namespace
}  // namespace security::credentials
