/*
 * Pins the behaviour of the authenticator messages: which enumeration numbers are accepted, which
 * member of the oneof is held, when required fields make a message incomplete, and the exact bytes
 * written. An AuthenticatorProto carries a type and, separately, one member of the oneof; setting
 * one does not set the other. Fields are mostly reached by number through reflection helpers, and
 * incomplete messages need the partial parse and serialize calls, because the ordinary parse fails
 * when a required field is missing.
 */
#include "security/credentials/authenticator.pb.h"

#include <initializer_list>
#include <memory>
#include <string>

#include "google/protobuf/message.h"
#include "gtest/gtest.h"
#include "security/credential_token/credential_token.pb.h"
#include "security/credentials/user_principal.pb.h"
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

constexpr int kType = 1;

TEST(AuthenticatorTypeTest, ValidFromZeroToEighteenAndOneBelowTheLargestInt) {
  // The range goes past both ends of 0 to 18, so a value added at either edge without updating the
  // test is noticed.
  for (int n = -1; n <= 20; ++n) {
    EXPECT_EQ(AuthenticatorProto_AuthenticatorType_IsValid(n), n >= 0 && n <= 18) << n;
  }
  // UNRECOGNIZED is 2147483646, one below the largest int, so it lies far from the ordinary values
  // and needs its own check.
  EXPECT_TRUE(AuthenticatorProto_AuthenticatorType_IsValid(2147483646));
  EXPECT_FALSE(AuthenticatorProto_AuthenticatorType_IsValid(2147483647));
  EXPECT_EQ(AuthenticatorProto_AuthenticatorType_Name(AuthenticatorProto::UNRECOGNIZED),
            "UNRECOGNIZED");
  EXPECT_EQ(AuthenticatorProto::UNRECOGNIZED, 2147483646);
}

TEST(AuthenticatorTypeTest, TypeMaskHasOneValue) {
  EXPECT_EQ(AuthenticatorProto_TypeMask_Name(static_cast<AuthenticatorProto_TypeMask>(112126)),
            "USER_TYPE_MASK");
  // Validity means equality with the one listed number, not a test of bits: 0x1FFFF contains every
  // bit of 112126 and is still refused, as are both neighbours.
  for (int n : {0, 1, 112125, 112127, 0x1FFFF}) {
    EXPECT_FALSE(AuthenticatorProto_TypeMask_IsValid(n)) << n;
  }
  EXPECT_TRUE(AuthenticatorProto_TypeMask_IsValid(112126));
}

TEST(AccountCookieEnumsTest, NamesAndParsing) {
  EXPECT_EQ(AccountServiceCookieProto_ServiceCookieSource_Name(
                static_cast<AccountServiceCookieProto_ServiceCookieSource>(4)),
            "");
  AccountServiceCookieProto_ServiceCookieSource source;
  ASSERT_TRUE(AccountServiceCookieProto_ServiceCookieSource_Parse("C18N_COOKIE", &source));
  EXPECT_EQ(source, 1);
  // Parsing needs the full name of a value; a part of one, such as "COOKIE", is refused.
  EXPECT_FALSE(AccountServiceCookieProto_ServiceCookieSource_Parse("COOKIE", &source));
  // The loop runs past both ends of each enumeration: 0 to 5 for the first, and just 0 and 1 for
  // the second.
  for (int n = -1; n <= 6; ++n) {
    EXPECT_EQ(LoggableCredentialOrigin_LoggableAuthorityType_IsValid(n), n >= 0 && n <= 5) << n;
    EXPECT_EQ(AccountAuxCookiesProto_CookieOrigin_IsValid(n), n == 0 || n == 1) << n;
  }
}

// Numbers outside a closed enumeration stay with the unknown fields and are
// written back; a listed number is kept in the field.
TEST(ClosedEnumerationsTest, NumbersOutsideStayUnknown) {
  // One field of one message type fed with one number. The flag kept says whether the number ends
  // up in the field or among the unknown fields.
  struct Case {
    const google::protobuf::Message* prototype;
    int number;
    std::string wire;
    bool kept;
  };
  // These are varints of 2147483646 and 2147483647. Four groups of seven bits and a last byte of 7
  // make 31 bits; only the lowest bit differs, hence 0xFE against 0xFF at the start.
  const std::string unrecognized = Wire({0x08, 0xFE, 0xFF, 0xFF, 0xFF, 0x07});
  const std::string largest = Wire({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x07});
  for (const Case& c : {
           Case{&AuthenticatorProto::default_instance(), 1, Wire({0x08, 0x13}), false},
           Case{&AuthenticatorProto::default_instance(), 1, unrecognized, true},
           Case{&AuthenticatorProto::default_instance(), 1, largest, false},
           Case{&TestingAuthenticatorProto_ReplayPlaceholder::default_instance(), 1,
                Wire({0x08, 0x13}), false},
           Case{&TestingAuthenticatorProto_ReplayPlaceholder::default_instance(), 1, unrecognized,
                true},
           Case{&AccountAuxCookiesProto::default_instance(), 1, Wire({0x08, 0x02}), false},
           Case{&AccountAuxCookiesProto::default_instance(), 1, Wire({0x08, 0x01}), true},
           Case{&AccountServiceCookieProto::default_instance(), 6, Wire({0x30, 0x04}), false},
           Case{&LoggableAccountServiceCookieProto::default_instance(), 3, Wire({0x18, 0x04}),
                false},
           Case{&LoggableAccountServiceCookieProto::default_instance(), 3, Wire({0x18, 0x03}),
                true},
           Case{&LoggableCredentialOrigin::default_instance(), 1, Wire({0x08, 0x06}), false},
       }) {
    // The prototype is a shared default instance that must not be changed. New() makes an empty
    // message of the same type, which the caller owns.
    std::unique_ptr<google::protobuf::Message> message(c.prototype->New());
    // The partial parse is needed because some of these types have required fields that the wire
    // leaves out, such as field 2 of AccountServiceCookieProto.
    ASSERT_TRUE(message->ParsePartialFromString(c.wire));
    EXPECT_EQ(HasField(*message, c.number), c.kept) << message->GetTypeName();
    // The bytes come back the same in both cases, so only the HasField() check above shows where
    // the number was stored.
    EXPECT_EQ(message->SerializePartialAsString(), c.wire) << message->GetTypeName();
  }
  const auto placeholder = Parsed<TestingAuthenticatorProto_ReplayPlaceholder>(unrecognized);
  EXPECT_EQ(IntField(placeholder, 1), AuthenticatorProto::UNRECOGNIZED);
}

TEST(AuthenticatorTest, KindThenSidCookieWithAnEmptyText) {
  AuthenticatorProto authenticator;
  SetField(&authenticator, kType, AuthenticatorProto::ACCOUNT_SID_COOKIE);
  SetField(authenticator.mutable_account_sid_cookie(), 1, "");
  EXPECT_TRUE(authenticator.IsInitialized());
  // 0x08 0x02 is the type. 0x1A is field 3 with a length (3 * 8 + 2), and its two bytes are the
  // tag and zero length of the empty text, which still counts as set.
  EXPECT_EQ(authenticator.SerializeAsString(), Wire({0x08, 0x02, 0x1A, 0x02, 0x0A, 0x00}));
}

TEST(AuthenticatorTest, SettingAnotherMemberDropsTheFirst) {
  AuthenticatorProto authenticator;
  SetField(authenticator.mutable_account_sid_cookie(), 1, "sid");
  authenticator.mutable_simple_secret();
  // The case number equals the field number of the member held, here 9 for the simple secret.
  EXPECT_EQ(authenticator.authenticator_case(), 9);
  EXPECT_FALSE(authenticator.has_account_sid_cookie());
  // Only the empty secret is written: the cookie is gone, and no type appears because choosing a
  // member does not set it. The secret lacks its required label, hence the partial call.
  EXPECT_EQ(authenticator.SerializePartialAsString(), Wire({0x4A, 0x00}));

  // A text member after a message member leaves only the text.
  authenticator.mutable_cap_token();
  // Setting a text member through reflection clears the oneof just as a generated accessor does,
  // so the cap token is dropped.
  SetField(&authenticator, 10, "t");
  EXPECT_EQ(authenticator.authenticator_case(), 10);
  EXPECT_EQ(authenticator.SerializeAsString(), Wire({0x52, 0x01, 't'}));

  authenticator.clear_authenticator();
  EXPECT_EQ(authenticator.authenticator_case(), AuthenticatorProto::AUTHENTICATOR_NOT_SET);
  EXPECT_EQ(authenticator.SerializeAsString(), "");
}

TEST(AuthenticatorTest, KindParsedAsNineteenIsUnknownAndUnrecognizedIsKept) {
  const AuthenticatorProto nineteen = Parsed<AuthenticatorProto>(Wire({0x08, 0x13}));
  EXPECT_FALSE(HasField(nineteen, kType));
  // Reading an absent field gives its default, so NONE_REQUIRED here does not mean that the wire
  // said so; HasField() tells the two apart.
  EXPECT_EQ(IntField(nineteen, kType), AuthenticatorProto::NONE_REQUIRED);
  // The number 19 is held as an unknown field and written back, so a reader with this schema
  // passes it on without loss.
  EXPECT_EQ(nineteen.SerializeAsString(), Wire({0x08, 0x13}));

  const std::string wire = Wire({0x08, 0xFE, 0xFF, 0xFF, 0xFF, 0x07});
  const AuthenticatorProto unrecognized = Parsed<AuthenticatorProto>(wire);
  EXPECT_EQ(IntField(unrecognized, kType), AuthenticatorProto::UNRECOGNIZED);
  EXPECT_EQ(unrecognized.SerializeAsString(), wire);
}

TEST(AuthenticatorTest, ALaterMemberOnTheWireReplacesAnEarlierOne) {
  // Field 3 {1: "s"}, then field 4 {1: "a", 2: "b", 3: "c"}.
  const AuthenticatorProto authenticator = Parsed<AuthenticatorProto>(
      Wire({0x1A, 0x03, 0x0A, 0x01, 's', 0x22, 0x09, 0x0A, 0x01, 'a', 0x12, 0x01, 'b', 0x1A, 0x01,
            'c'}));
  // When different members of the oneof follow each other on the wire, the last one wins and
  // nothing of the earlier one is written back.
  EXPECT_EQ(authenticator.authenticator_case(), 4);
  EXPECT_FALSE(authenticator.has_account_sid_cookie());
  EXPECT_EQ(authenticator.SerializeAsString(),
            Wire({0x22, 0x09, 0x0A, 0x01, 'a', 0x12, 0x01, 'b', 0x1A, 0x01, 'c'}));
}

TEST(AuthenticatorTest, TheSameMessageMemberTwiceOnTheWireIsMerged) {
  // Field 2 {2: "x"}, then field 2 {1: 5}.
  const AuthenticatorProto authenticator =
      Parsed<AuthenticatorProto>(Wire({0x12, 0x03, 0x12, 0x01, 'x', 0x12, 0x02, 0x08, 0x05}));
  // Unlike two different members, a repeated message member is merged: the text comes from the
  // first occurrence and the number from the second.
  ASSERT_TRUE(authenticator.has_account_service_cookie());
  EXPECT_EQ(StringField(authenticator.account_service_cookie(), 2), "x");
  EXPECT_EQ(IntField(authenticator.account_service_cookie(), 1), 5);
}

TEST(AuthenticatorTest, MergeKeepsTheSameMemberAndReplacesAnother) {
  AuthenticatorProto target;
  SetField(&target, kType, AuthenticatorProto::ACCOUNT_SERVICE_COOKIE);
  SetField(target.mutable_account_service_cookie(), 2, "cookie");
  AuthenticatorProto source;
  // This source cookie lacks its required text, which is no obstacle, since merging does not check
  // required fields.
  SetField(source.mutable_account_service_cookie(), 3, 7);
  target.MergeFrom(source);
  // Both sides hold the same member, so its fields are combined: the text stays and field 3 is
  // added. The source has no type, so the target keeps its own.
  EXPECT_EQ(StringField(target.account_service_cookie(), 2), "cookie");
  EXPECT_EQ(IntField(target.account_service_cookie(), 3), 7);
  EXPECT_EQ(IntField(target, kType), AuthenticatorProto::ACCOUNT_SERVICE_COOKIE);

  source.Clear();
  SetField(&source, 19, "text");
  SetField(&source, kType, AuthenticatorProto::TESTING);
  // Now the source holds another member, which replaces the cookie as a whole, and its type
  // overwrites the target's.
  target.MergeFrom(source);
  EXPECT_EQ(target.authenticator_case(), 19);
  EXPECT_EQ(IntField(target, kType), AuthenticatorProto::TESTING);
  // Field 19 needs a tag of two bytes: 19 * 8 + 2 = 154, written as 0x9A 0x01. The type TESTING is
  // 7.
  EXPECT_EQ(target.SerializeAsString(),
            Wire({0x08, 0x07, 0x9A, 0x01, 0x04, 't', 'e', 'x', 't'}));
}

// The wire holds one member only and no type; initialised is the expected answer of the whole
// authenticator.
struct MemberCase {
  std::string wire;
  bool initialised;
};

// Each case is an authenticator holding one member; the members that have
// required fields somewhere below are given without them.
template <typename Authenticator>
void ExpectInitialisedUnlessTheMemberIsNot(std::initializer_list<MemberCase> cases) {
  for (const MemberCase& c : cases) {
    const Authenticator authenticator = Parsed<Authenticator>(c.wire);
    // Makes sure the bytes reached a member of the oneof. A tag unknown to the schema would leave
    // the authenticator empty and initialised, and a case expecting true would pass for the wrong
    // reason.
    EXPECT_NE(authenticator.authenticator_case(), Authenticator::AUTHENTICATOR_NOT_SET);
    EXPECT_EQ(authenticator.IsInitialized(), c.initialised) << c.wire.size();
    // A second message is parsed with the strict call, whose result must agree with
    // IsInitialized() on the leniently parsed one.
    Authenticator checked;
    EXPECT_EQ(checked.ParseFromString(c.wire), c.initialised);
    EXPECT_EQ(authenticator.SerializePartialAsString(), c.wire);
  }
}

TEST(AuthenticatorTest, InitialisedUnlessTheMemberSetIsNot) {
  // An empty member fails only if it has required fields itself. A nested message is checked only
  // when present, so field 8 passes when empty and fails once an incomplete account user sits
  // inside it. The lengths in that row shrink by two at each level: 6, 4, 2, 0. Members from 16
  // upwards have tags of two bytes.
  ExpectInitialisedUnlessTheMemberIsNot<AuthenticatorProto>({
      {Wire({0x12, 0x00}), false},
      {Wire({0x1A, 0x00}), false},
      {Wire({0x22, 0x00}), false},
      {Wire({0x2A, 0x00}), false},
      {Wire({0x32, 0x00}), false},
      {Wire({0x3A, 0x00}), false},
      // Testing authenticator {3: {2: user {2: account user {}}}}.
      {Wire({0x42, 0x06, 0x1A, 0x04, 0x12, 0x02, 0x12, 0x00}), false},
      {Wire({0x42, 0x00}), true},
      {Wire({0x4A, 0x00}), false},
      {Wire({0x52, 0x00}), true},
      {Wire({0x5A, 0x00}), true},
      // OSID cookie {3: SID cookie {}}, then one without a SID cookie.
      {Wire({0x62, 0x02, 0x1A, 0x00}), false},
      {Wire({0x62, 0x00}), true},
      {Wire({0x6A, 0x00}), true},
      {Wire({0x72, 0x00}), true},
      {Wire({0x8A, 0x01, 0x00}), true},
      {Wire({0x9A, 0x01, 0x00}), true},
  });
}

TEST(LoggableAuthenticatorTest, InitialisedUnlessTheMemberSetIsNot) {
  // The loggable members demand less: fields 2, 3, 5, 6, 7 and 9 may be empty here, while the same
  // numbers in AuthenticatorProto may not. Field 4 is the one that fails when empty in both. The
  // longer rows reach a message with required fields several levels down, and that alone makes the
  // authenticator incomplete.
  ExpectInitialisedUnlessTheMemberIsNot<LoggableAuthenticatorProto>({
      {Wire({0x12, 0x00}), true},
      {Wire({0x1A, 0x00}), true},
      {Wire({0x22, 0x00}), false},
      {Wire({0x2A, 0x00}), true},
      // Ticket {9: membership {}}.
      {Wire({0x32, 0x02, 0x4A, 0x00}), false},
      {Wire({0x32, 0x00}), true},
      // Data-access token {11: principal {14: host {}}}.
      {Wire({0x3A, 0x04, 0x5A, 0x02, 0x72, 0x00}), false},
      {Wire({0x3A, 0x00}), true},
      // Testing authenticator {3: {2: user {2: account user {}}}}.
      {Wire({0x42, 0x06, 0x1A, 0x04, 0x12, 0x02, 0x12, 0x00}), false},
      {Wire({0x4A, 0x00}), true},
      // Account issue {5: {3: principal {14: host {}}}}.
      {Wire({0x52, 0x06, 0x2A, 0x04, 0x1A, 0x02, 0x72, 0x00}), false},
      {Wire({0x52, 0x00}), true},
      {Wire({0x5A, 0x00}), true},
      {Wire({0x6A, 0x00}), true},
      {Wire({0x72, 0x00}), true},
      {Wire({0x7A, 0x00}), true},
      {Wire({0x82, 0x01, 0x00}), true},
      {Wire({0x8A, 0x01, 0x00}), true},
      {Wire({0x92, 0x01, 0x00}), true},
  });
}

TEST(AccountCookiesTest, ServiceCookieNeedsItsText) {
  AccountServiceCookieProto cookie;
  SetField(&cookie, 1, 3);
  SetField(&cookie, 6, AccountServiceCookieProto::CLIENT_LOGIN_TOKEN);
  // Two other fields are set, but the required text in field 2 is not.
  EXPECT_FALSE(cookie.IsInitialized());
  cookie.Clear();
  // An empty text satisfies the requirement, since presence counts and not content.
  SetField(&cookie, 2, "");
  EXPECT_TRUE(cookie.IsInitialized());
  EXPECT_EQ(cookie.SerializeAsString(), Wire({0x12, 0x00}));
}

TEST(AccountCookiesTest, SidCookieNeedsFieldOneOnly) {
  AccountSidCookieProto cookie;
  SetField(MutableField(&cookie, 2), 1, AccountAuxCookiesProto::COUNTRY_DOMAIN);
  SetField(&cookie, 3, -1);
  SetField(&cookie, 4, "a");
  SetField(&cookie, 5, "b");
  SetField(MutableField(&cookie, 6), 3, "c");
  // Every other field used here is set, including nested messages, so the missing field 1 is the
  // only reason for the result.
  EXPECT_FALSE(cookie.IsInitialized());
  SetField(&cookie, 1, "");
  EXPECT_TRUE(cookie.IsInitialized());

  AccountSidCookieProto empty_text;
  SetField(&empty_text, 1, "");
  EXPECT_EQ(empty_text.SerializeAsString(), Wire({0x0A, 0x00}));
}

TEST(AccountCookiesTest, OsidCookieIsInitialisedWhenItsSidCookieIs) {
  AccountOsidCookieProto cookie;
  EXPECT_TRUE(cookie.IsInitialized());
  // Creating the nested cookie turns a complete message into an incomplete one: the cookie is
  // optional, but once present its own required field counts.
  MutableField(&cookie, 3);
  EXPECT_FALSE(cookie.IsInitialized());
  // For a singular field MutableField() returns the message that already exists, so this fills in
  // the cookie created above.
  SetField(MutableField(&cookie, 3), 1, "sid");
  EXPECT_TRUE(cookie.IsInitialized());
}

TEST(WebDelegationRequestTest, NeedsTheFirstThreeTexts) {
  WebDelegationRequestProto request;
  SetField(&request, 1, "a");
  SetField(&request, 2, "b");
  SetField(&request, 4, "d");
  SetField(&request, 6, "e");
  EXPECT_FALSE(request.IsInitialized());
  // Fields 1, 2, 4 and 6 were already set, so this one alone completes the request.
  SetField(&request, 3, "");
  EXPECT_TRUE(request.IsInitialized());

  LoggableWebDelegationRequestProto loggable;
  // The loggable form starts out incomplete as well, but field 1 is enough for it.
  EXPECT_FALSE(loggable.IsInitialized());
  SetField(&loggable, 1, "");
  EXPECT_TRUE(loggable.IsInitialized());
}

TEST(WebDelegationRequestTest, TextsKeepTheirOrderAndFieldFiveFollowsThem) {
  // Field 5 "z" first, then field 6 "a" and "".
  const std::string wire = Wire({0x2A, 0x01, 'z', 0x32, 0x01, 'a', 0x32, 0x00});
  const auto request = Parsed<WebDelegationRequestProto>(wire);
  ASSERT_EQ(FieldSize(request, 6), 2);
  EXPECT_EQ(StringField(request, 6, 1), "");
  // Field 5 is written after field 6 in spite of its lower number, because it is not part of the
  // schema and unknown fields follow the known ones. The required texts are missing, so the
  // partial call is used.
  EXPECT_EQ(request.SerializePartialAsString(), Wire({0x32, 0x01, 'a', 0x32, 0x00, 0x2A, 0x01, 'z'}));

  WebDelegationRequestProto target;
  SetField(&target, 6, "t");
  target.MergeFrom(request);
  // The merge appends "a" and "" after the "t" already there; the empty text counts as an element.
  ASSERT_EQ(FieldSize(target, 6), 3);
  EXPECT_EQ(StringField(target, 6, 0), "t");
  EXPECT_EQ(StringField(target, 6, 1), "a");
}

TEST(AuthenticationTokensTest, RequiredFieldsMayBeEmpty) {
  UlvaneAuthTokenProto ulvane;
  EXPECT_FALSE(ulvane.IsInitialized());
  SetField(&ulvane, 1, "");
  EXPECT_TRUE(ulvane.IsInitialized());

  SimpleSecretProto secret;
  SetField(&secret, 2, "s");
  EXPECT_FALSE(secret.IsInitialized());
  // Calling the mutable accessor marks the label as present without giving it any content, and
  // that is enough for a required field.
  secret.mutable_label();
  EXPECT_TRUE(secret.IsInitialized());

  DataAccessTokenProto token;
  EXPECT_FALSE(token.IsInitialized());
  token.mutable_user_token();
  EXPECT_TRUE(token.IsInitialized());
  // The required token is written as the tag of field 1 and a zero length, so presence survives
  // the wire even when it is empty.
  EXPECT_EQ(token.SerializeAsString(), Wire({0x0A, 0x00}));
}

// The replay placeholder, field 3.
TestingAuthenticatorProto_ReplayPlaceholder* Placeholder(TestingAuthenticatorProto* testing) {
  // MutableField() creates the message if it is absent. The static cast is not checked at run
  // time, so field 3 must keep this exact type.
  return static_cast<TestingAuthenticatorProto_ReplayPlaceholder*>(MutableField(testing, 3));
}

TEST(TestingAuthenticatorTest, InitialisedWhenItsMessagesAre) {
  TestingAuthenticatorProto testing;
  testing.mutable_attribute();
  // An empty placeholder is complete, so creating it leaves the whole message initialised.
  Placeholder(&testing);
  EXPECT_TRUE(testing.IsInitialized());
  // The directory user has a required field 1. Its absence makes the user, the placeholder and
  // finally the testing authenticator incomplete.
  Placeholder(&testing)->mutable_user()->mutable_directory_user();
  EXPECT_FALSE(testing.IsInitialized());
  SetField(Placeholder(&testing)->mutable_user()->mutable_directory_user(), 1, "u");
  EXPECT_TRUE(testing.IsInitialized());
}

TEST(TestingAuthenticatorTest, MergeCreatesThePlaceholderAndMergesIntoIt) {
  TestingAuthenticatorProto source;
  SetField(Placeholder(&source), 1, AuthenticatorProto::CAP_TOKEN);
  TestingAuthenticatorProto target;
  SetField(&target, 1, 4);
  target.MergeFrom(source);
  // The target had no placeholder, so the merge must create one; the test stops here if it did
  // not, since the next line reads it.
  ASSERT_TRUE(HasField(target, 3));
  EXPECT_EQ(IntField(MessageField(target, 3), 1), AuthenticatorProto::CAP_TOKEN);
  // Field 1 of the target stays 4. The placeholder follows as field 3 with two bytes, its own
  // field 1 holding CAP_TOKEN, which is 11 (0x0B).
  EXPECT_EQ(target.SerializeAsString(), Wire({0x08, 0x04, 0x1A, 0x02, 0x08, 0x0B}));

  // A source placeholder without field 1 leaves the target's.
  source.Clear();
  Placeholder(&source)->mutable_user()->set_scope(UserProto::LDAP_USER);
  // Both sides have a placeholder now, so the scope is merged into the existing one and CAP_TOKEN
  // survives.
  target.MergeFrom(source);
  EXPECT_EQ(IntField(MessageField(target, 3), 1), AuthenticatorProto::CAP_TOKEN);
  EXPECT_EQ(Placeholder(&target)->user().scope(), UserProto::LDAP_USER);
}

}  // namespace
}  // namespace security::credentials
