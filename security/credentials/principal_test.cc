/*
 * Pins the serialised bytes, field presence and required-field rules of the principal messages.
 * The tests build messages with generated setters or with SetField, which picks a field by its
 * number, and compare the output with bytes spelled out through Wire. Parsed goes the other way,
 * from bytes to a message whose fields are then read. The tests share no state, so their order
 * does not matter. Changing a field number, a wire type or a required label breaks the literal
 * bytes or the IsInitialized checks.
 */
#include "security/credentials/principal.pb.h"

#include <string>

#include "gtest/gtest.h"
#include "security/credentials/other_principals.pb.h"
#include "security/credentials/user_principal.pb.h"
#include "testing/protos/proto_fields.h"

namespace security::credentials {
namespace {

using ::tolva_testing::IntField;
using ::tolva_testing::Parsed;
using ::tolva_testing::SetField;
using ::tolva_testing::StringField;
using ::tolva_testing::Wire;

TEST(PrincipalScopeTest, ValidFromZeroToTwentyEightExceptTwentyFour) {
  for (int n = -2; n <= 30; ++n) {
    // The loop runs two past each end of the range, so it catches an enumeration that grew as well
    // as one that shrank. The streamed n tells which number failed.
    EXPECT_EQ(PrincipalProto_PrincipalScope_IsValid(n), n >= 0 && n <= 28 && n != 24) << n;
  }
  EXPECT_EQ(PrincipalProto_PrincipalScope_Name(PrincipalProto::UNUSED_ANONYMOUS_SESSION),
            "UNUSED_ANONYMOUS_SESSION");
}

// A number outside the closed enumeration is kept with the unknown fields,
// not in the field, and written back.
TEST(PrincipalScopeTest, NumbersOutsideTheEnumerationsStayUnknown) {
  // 0x08 is the tag of field 1 as a varint (1 << 3 | 0), and 0x18 is 24, the gap in the scope
  // numbers.
  const PrincipalProto principal = Parsed<PrincipalProto>(Wire({0x08, 0x18}));
  EXPECT_FALSE(principal.has_scope());
  EXPECT_EQ(principal.SerializeAsString(), Wire({0x08, 0x18}));

  const UserProto user = Parsed<UserProto>(Wire({0x08, 0x07}));
  EXPECT_FALSE(user.has_scope());
  EXPECT_EQ(user.SerializeAsString(), Wire({0x08, 0x07}));

  const SimpleSecretLabelProto unknown = Parsed<SimpleSecretLabelProto>(Wire({0x08, 0x06}));
  EXPECT_FALSE(unknown.has_type());
  EXPECT_EQ(unknown.SerializeAsString(), Wire({0x08, 0x06}));
  // 5 is accepted where 6 was not, which fixes the boundary from both sides.
  EXPECT_EQ(Parsed<SimpleSecretLabelProto>(Wire({0x08, 0x05})).type(),
            SimpleSecretLabelProto::REKE);
}

TEST(PrincipalTest, InitialisedWhenEverySetDetailHasItsRequiredFields) {
  PrincipalProto principal;
  EXPECT_TRUE(principal.IsInitialized());
  // Calling a mutable accessor is enough to make the detail present. An empty circle still passes
  // because it has no required field, whereas an empty host below does not.
  principal.mutable_circle();
  EXPECT_TRUE(principal.IsInitialized());
  principal.mutable_host();
  EXPECT_FALSE(principal.IsInitialized());
  SetField(principal.mutable_host(), 1, "h");
  EXPECT_TRUE(principal.IsInitialized());

  // From the wire: field 14 (host) empty; field 18 (circle) empty.
  PrincipalProto parsed;
  // ParseFromString reports failure when a required field is missing, while ParsePartialFromString
  // skips that check and keeps what it read. The tag of field 14 is 14 << 3 | 2 = 0x72.
  EXPECT_FALSE(parsed.ParseFromString(Wire({0x72, 0x00})));
  EXPECT_TRUE(parsed.ParsePartialFromString(Wire({0x72, 0x00})));
  EXPECT_TRUE(parsed.has_host());
  EXPECT_FALSE(parsed.IsInitialized());
  // Parsing clears the message first. Without that, the incomplete host left by the partial parse
  // would make this call fail too. Field 18 needs a two-byte tag: 18 << 3 | 2 = 146, written 0x92
  // 0x01.
  EXPECT_TRUE(parsed.ParseFromString(Wire({0x92, 0x01, 0x00})));
  EXPECT_TRUE(parsed.has_circle());
}

TEST(PrincipalTest, ScopeAndAnotherKindsDetailBothSurvive) {
  PrincipalProto principal;
  principal.set_scope(PrincipalProto::ACCOUNT_USER);
  SetField(principal.mutable_ldap_user(), 1, "u");
  const std::string wire = Wire({0x08, 0x01, 0x22, 0x03, 0x0A, 0x01, 'u'});
  // The details are separate fields here, not a oneof, so the scope does not restrict which one
  // may be set. 0x22 is field 4 with a length of 3, holding field 1 = "u".
  EXPECT_EQ(principal.SerializeAsString(), wire);
  const PrincipalProto back = Parsed<PrincipalProto>(wire);
  EXPECT_EQ(back.scope(), PrincipalProto::ACCOUNT_USER);
  EXPECT_EQ(StringField(back.ldap_user(), 1), "u");
}

TEST(PrincipalTest, MergeMergesTheDetailMessages) {
  PrincipalProto target;
  SetField(target.mutable_directory_user(), 1, "old");
  SetField(target.mutable_directory_user(), 2, 7);
  PrincipalProto source;
  SetField(source.mutable_directory_user(), 1, "new");
  // A singular message field is merged field by field, not replaced. The source sets only field 1,
  // so the 7 in field 2 of the target survives.
  target.MergeFrom(source);
  EXPECT_EQ(StringField(target.directory_user(), 1), "new");
  EXPECT_EQ(IntField(target.directory_user(), 2), 7);
}

TEST(PrincipalTest, ExpressionWritesDisjunctionsAndPrincipalsInOrder) {
  PrincipalExpressionProto expression;
  expression.add_disjunction()->add_principal()->set_scope(PrincipalProto::ACCOUNT_USER);
  expression.add_disjunction()->add_principal()->set_scope(PrincipalProto::HOST);
  const std::string wire =
      Wire({0x0A, 0x04, 0x0A, 0x02, 0x08, 0x01, 0x0A, 0x04, 0x0A, 0x02, 0x08, 0x0D});
  // Three levels nest: 0x0A 0x04 opens a disjunction, 0x0A 0x02 a principal inside it, and 0x08
  // carries the scope, 1 for ACCOUNT_USER and 0x0D = 13 for HOST.
  EXPECT_EQ(expression.SerializeAsString(), wire);
  EXPECT_EQ(Parsed<PrincipalExpressionProto>(wire).disjunction(1).principal(0).scope(),
            PrincipalProto::HOST);

  // An uninitialised principal anywhere makes the expression so.
  expression.mutable_disjunction(1)->add_principal()->mutable_email_owner();
  EXPECT_FALSE(expression.IsInitialized());
}

TEST(UserProtoTest, TheLastDetailOnTheWireWins) {
  // Field 2 (account user 5), then field 4 (LDAP user "a").
  const UserProto user =
      Parsed<UserProto>(Wire({0x12, 0x02, 0x08, 0x05, 0x22, 0x03, 0x0A, 0x01, 'a'}));
  // Unlike PrincipalProto, UserProto keeps its details in a oneof, so reading field 4 drops field
  // 2. The dropped detail is not kept as unknown data either, which is why the output is shorter
  // than the input.
  EXPECT_EQ(user.detail_case(), UserProto::kLdapUser);
  EXPECT_FALSE(user.has_account_user());
  EXPECT_EQ(user.SerializeAsString(), Wire({0x22, 0x03, 0x0A, 0x01, 'a'}));
}

TEST(UserProtoTest, InitialisedWhenItsDetailIs) {
  UserProto user;
  user.mutable_account_user();
  EXPECT_FALSE(user.IsInitialized());
  // Selecting another oneof member destroys the incomplete account user, and its missing required
  // field goes with it.
  user.mutable_anonymous_session();
  EXPECT_TRUE(user.IsInitialized());

  UserPrincipalProto wrapper;
  // The check descends through the wrapper and the user to the empty detail two levels down.
  wrapper.mutable_user()->mutable_oauth_consumer();
  EXPECT_FALSE(wrapper.IsInitialized());
}

TEST(UserPrincipalsTest, LeafMessagesOnTheWire) {
  UlvaneUserProto ulvane;
  SetField(&ulvane, 8, 1);
  EXPECT_EQ(ulvane.SerializeAsString(), Wire({0x40, 0x01}));

  AnonymousSessionProto session;
  // Tag 0x11 is field 2 with wire type 1, a fixed eight-byte value. It is stored lowest byte
  // first, so 0x08 leads and 0x01 ends.
  SetField(&session, 2, 0x0102030405060708);
  EXPECT_EQ(session.SerializeAsString(),
            Wire({0x11, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}));
}

TEST(OtherPrincipalsTest, RequiredFields) {
  SimpleSecretHolderProto holder;
  EXPECT_FALSE(holder.IsInitialized());
  // Only the presence of the label is required. It may itself be empty.
  holder.mutable_label();
  EXPECT_TRUE(holder.IsInitialized());

  SigningKeyPossessorProto possessor;
  SetField(&possessor, 1, 4);
  SetField(&possessor, 3, "c");
  EXPECT_FALSE(possessor.IsInitialized());
  // An empty text counts as set, because required fields are judged by presence and not by value.
  SetField(&possessor, 2, "");
  EXPECT_TRUE(possessor.IsInitialized());

  SocialGraphNodeProto node;
  SetField(&node, 2, "b");
  EXPECT_FALSE(node.IsInitialized());
  ContactGroupProto group;
  SetField(&group, 1, 1);
  SetField(&group, 3, 3);
  EXPECT_FALSE(group.IsInitialized());
}

TEST(OtherPrincipalsTest, AllAuthenticatedUsersKeepsUnknownBytes) {
  const std::string wire = Wire({0x0A, 0x02, 'h', 'i', 0x10, 0x01});
  EXPECT_EQ(Parsed<AllAuthenticatedUsersProto>(wire).SerializeAsString(), wire);
  // An empty instance adds no bytes of its own, so the bytes compared above come entirely from the
  // input.
  EXPECT_EQ(AllAuthenticatedUsersProto().ByteSizeLong(), 0u);
}

}  // namespace
}  // namespace security::credentials
