/*
 * Pins down how the data scope messages are encoded, by comparing serialized bytes with
 * hand-written ones and by reading such bytes back. The standard scope is checked alone first,
 * then as an extension of the access token scope, which in turn is checked as an item of a message
 * set. Alongside the byte checks run two others: values the schema does not know must survive a
 * round trip, and a missing required field deep inside must make the outermost message
 * uninitialised. Each test builds its own messages, so the tests share no state and can run in any
 * order.
 */
#include "security/credentials/data_scope.pb.h"

#include <string>

#include "gtest/gtest.h"
#include "security/credentials/data_access_token_scope.pb.h"
#include "testing/protos/proto_fields.h"
#include "util/status/message_set.pb.h"

namespace security::data_access {
namespace {

using ::proto2::bridge::MessageSet;
using ::security::credentials::DataAccessTokenScope;
using ::tolva_testing::FieldSize;
using ::tolva_testing::HasField;
using ::tolva_testing::IntField;
using ::tolva_testing::MutableField;
using ::tolva_testing::Parsed;
using ::tolva_testing::SetField;
using ::tolva_testing::Wire;

constexpr int kNumbers = 5;

// 0x2A is field 5 with a length (5 * 8 + 2), and 0x0B is 11 bytes: one for the 1 and ten for the
// -1, which is sign-extended to 64 bits before it is encoded. An empty list writes no tag at all.
TEST(StandardDatScopeTest, NumbersArePackedAndNegativeOnesTakeTenBytes) {
  StandardDatScopeProto scope;
  SetField(&scope, kNumbers, 1);
  SetField(&scope, kNumbers, -1);
  EXPECT_EQ(scope.SerializeAsString(), Wire({0x2A, 0x0B, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                             0xFF, 0xFF, 0xFF, 0xFF, 0x01}));
  EXPECT_EQ(StandardDatScopeProto().SerializeAsString(), "");
}

// 0x28 is field 5 as a single varint. A protobuf parser takes both forms of a repeated number, so
// data written unpacked still reads, but writing it again gives the packed form.
TEST(StandardDatScopeTest, NumbersOnePerTagAreReadAndWrittenPacked) {
  const StandardDatScopeProto scope =
      Parsed<StandardDatScopeProto>(Wire({0x28, 0x03, 0x28, 0x04}));
  ASSERT_EQ(FieldSize(scope, kNumbers), 2);
  EXPECT_EQ(IntField(scope, kNumbers, 0), 3);
  EXPECT_EQ(IntField(scope, kNumbers, 1), 4);
  EXPECT_EQ(scope.SerializeAsString(), Wire({0x2A, 0x02, 0x03, 0x04}));
}

// An empty circle needs nothing, while an empty account user lacks a required field. The check has
// to travel from the scope through the user and its principal to notice that.
TEST(StandardDatScopeTest, UninitialisedPrincipalOfAUserMakesTheScopeUninitialised) {
  StandardDatScopeProto scope;
  UserDataScopeProto* user = scope.add_user_scopes_1();
  EXPECT_TRUE(scope.IsInitialized());
  user->mutable_principal_id()->mutable_circle();
  EXPECT_TRUE(scope.IsInitialized());
  user->mutable_principal_id()->mutable_account_user();
  EXPECT_FALSE(scope.IsInitialized());
}

// 3 has no enumerator, so the parser puts the field among the unknown ones: it reads as absent,
// yet 0x30 0x03 is written back. 2 is a valid type and reads normally.
TEST(UserDataScopeTest, UserTypeOutsideTheEnumerationStaysUnknown) {
  const UserDataScopeProto user = Parsed<UserDataScopeProto>(Wire({0x30, 0x03}));
  EXPECT_FALSE(HasField(user, 6));
  EXPECT_EQ(user.SerializeAsString(), Wire({0x30, 0x03}));
  EXPECT_EQ(IntField(Parsed<UserDataScopeProto>(Wire({0x30, 0x02})), 6), USER_TYPE_NON_PERSON);
  EXPECT_FALSE(ProdUserType_IsValid(3));
  EXPECT_EQ(ProdUserType_Name(static_cast<ProdUserType>(3)), "");
}

TEST(DataScopeTest, FieldThreeIsUnknownAndWrittenAfterTheKnownFields) {
  // Field 3 (varint 9), then field 7 "s" and field 1 = 2.
  const DataScopeProto scope =
      Parsed<DataScopeProto>(Wire({0x18, 0x09, 0x3A, 0x01, 's', 0x08, 0x02}));
  EXPECT_EQ(scope.SerializeAsString(), Wire({0x08, 0x02, 0x3A, 0x01, 's', 0x18, 0x09}));
}

// The extension is set first but written last, because output follows field numbers: 1 twice, then
// 17199386. Its tag is 17199386 * 8 + 2 = 137595090, which takes the four bytes D2 91 CE 41.
TEST(DataAccessTokenScopeTest, MessageSetsComeBeforeTheStandardScope) {
  DataAccessTokenScope token_scope;
  token_scope.MutableExtension(StandardDatScopeProto::dat_scope_extension);
  MutableField(&token_scope, 1);
  MutableField(&token_scope, 1);
  const std::string wire = Wire({0x0A, 0x00, 0x0A, 0x00, 0xD2, 0x91, 0xCE, 0x41, 0x00});
  EXPECT_EQ(token_scope.SerializeAsString(), wire);

  const DataAccessTokenScope back = Parsed<DataAccessTokenScope>(wire);
  EXPECT_TRUE(back.HasExtension(StandardDatScopeProto::dat_scope_extension));
  EXPECT_EQ(back.scope_size(), 2);
  EXPECT_EQ(StandardDatScopeProto::kDatScopeExtensionFieldNumber, 17199386);
}

TEST(DataAccessTokenScopeTest, UnregisteredExtensionNumbersAreKeptUnknown) {
  // Field 1000 (varint 1): in the extension range, but no extension has it.
  const std::string wire = Wire({0xC0, 0x3E, 0x01});
  const DataAccessTokenScope scope = Parsed<DataAccessTokenScope>(wire);
  EXPECT_EQ(scope.SerializeAsString(), wire);
}

TEST(DataAccessTokenScopeTest, InitialisedWhenItsStandardScopeIs) {
  DataAccessTokenScope token_scope;
  token_scope.MutableExtension(StandardDatScopeProto::dat_scope_extension)
      ->add_user_scopes_1()
      ->mutable_principal_id()
      ->mutable_host();
  EXPECT_FALSE(token_scope.IsInitialized());
}

// An item of type 15869037 holding {scope: [{}]}; with another type the
// same item stays an unknown item of the set.
std::string TokenScopeItem(uint8_t first_type_byte) {
  // ED C8 C8 07 is the varint of 15869037. Its first byte holds the lowest seven bits, so 0xEE
  // there gives 15869038 and leaves the length of the item unchanged. 0x0B and 0x0C open and close
  // the item's group, 0x10 precedes the type and 0x1A the message.
  return Wire({0x0B, 0x10, first_type_byte, 0xC8, 0xC8, 0x07, 0x1A, 0x02, 0x0A, 0x00, 0x0C});
}

TEST(DataAccessTokenScopeTest, MessageSetCarriesItUnderItsTypeOnly) {
  const MessageSet set = Parsed<MessageSet>(TokenScopeItem(0xED));
  ASSERT_TRUE(set.HasExtension(DataAccessTokenScope::message_set_extension));
  EXPECT_EQ(set.GetExtension(DataAccessTokenScope::message_set_extension).scope_size(), 1);
  EXPECT_EQ(set.SerializeAsString(), TokenScopeItem(0xED));
  EXPECT_EQ(DataAccessTokenScope::kMessageSetExtensionFieldNumber, 15869037);

  const MessageSet other = Parsed<MessageSet>(TokenScopeItem(0xEE));
  EXPECT_FALSE(other.HasExtension(DataAccessTokenScope::message_set_extension));
  EXPECT_EQ(other.SerializeAsString(), TokenScopeItem(0xEE));
}

}  // namespace
}  // namespace security::data_access
