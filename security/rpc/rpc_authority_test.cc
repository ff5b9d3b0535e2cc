/*
 * Pins down how the generated RpcAuthorityProto behaves as a oneof: setting, parsing or merging
 * one alternative drops the one held before. The tests drive it through generated accessors and
 * compare authority_case() with exact wire bytes, so a changed field number shows up as a failure.
 * Later tests cover required fields inside the end user credentials, ownership on an arena, and
 * the number and name helpers of the EnvVars enumeration. The tests share no state.
 */
#include "security/rpc/rpc_authority.pb.h"

#include "google/protobuf/arena.h"
#include "gtest/gtest.h"
#include "security/credentials/authenticator.pb.h"
#include "security/credentials/end_user_credentials.pb.h"
#include "testing/protos/proto_fields.h"

namespace rpc {
namespace {

using ::tolva_testing::Parsed;
using ::tolva_testing::Wire;

TEST(RpcAuthorityTest, OneAlternativeAtATime) {
  RpcAuthorityProto authority;
  EXPECT_EQ(authority.authority_case(), RpcAuthorityProto::AUTHORITY_NOT_SET);
  EXPECT_EQ(authority.SerializeAsString(), "");

  // The reason is added so that self has real content to lose; setting legacy must discard it
  // along with the case.
  authority.mutable_self()->add_reason();
  authority.mutable_legacy()->set_string_1("x");
  EXPECT_FALSE(authority.has_self());
  EXPECT_EQ(authority.authority_case(), RpcAuthorityProto::kLegacy);
  // 0x22 is field 4 with a length, 0x03 the three bytes of the nested message, and 0A 01 78 its
  // field 1 holding "x". No byte of self is left.
  EXPECT_EQ(authority.SerializeAsString(), Wire({0x22, 0x03, 0x0A, 0x01, 0x78}));

  // Field 1 and then field 4 on the wire: the later one wins.
  const auto parsed = Parsed<RpcAuthorityProto>(Wire({0x0A, 0x00, 0x22, 0x00}));
  EXPECT_EQ(parsed.authority_case(), RpcAuthorityProto::kLegacy);

  authority.mutable_from_context();
  EXPECT_EQ(authority.SerializeAsString(), Wire({0x12, 0x00}));

  // The release happens before the pointer is looked at, so passing null empties the oneof even
  // though from_context, a different alternative, was the one set.
  authority.set_allocated_end_user_creds(nullptr);
  EXPECT_EQ(authority.authority_case(), RpcAuthorityProto::AUTHORITY_NOT_SET);
}

// Clearing an alternative that is not the current one must do nothing; otherwise
// clear_end_user_creds would wipe self. The second half shows that it does empty the oneof when
// its own alternative is set.
TEST(RpcAuthorityTest, ClearEndUserCredsActsOnlyOnItsOwnAlternative) {
  RpcAuthorityProto authority;
  authority.mutable_self();
  authority.clear_end_user_creds();
  EXPECT_TRUE(authority.has_self());
  authority.mutable_end_user_creds();
  authority.clear_end_user_creds();
  EXPECT_EQ(authority.authority_case(), RpcAuthorityProto::AUTHORITY_NOT_SET);
}

TEST(RpcAuthorityTest, MergeReplacesAnotherAlternativeWithACopy) {
  RpcAuthorityProto target;
  target.mutable_end_user_creds()->add_credential();
  RpcAuthorityProto source;
  source.mutable_self()->add_reason();
  source.mutable_self()->mutable_iam_attributes()->set_string_1("a");
  // The target holds credentials and the source holds self, so the merge first drops the
  // credentials, then builds a new self and merges into it. One reason in the source therefore
  // gives a count of 1.
  target.MergeFrom(source);
  ASSERT_TRUE(target.has_self());
  EXPECT_EQ(target.self().reason_size(), 1);
  EXPECT_EQ(target.self().iam_attributes().string_1(), "a");

  // The same alternative is merged: reasons appended.
  target.MergeFrom(source);
  EXPECT_EQ(target.self().reason_size(), 2);
}

TEST(RpcAuthorityTest, OnlyUninitialisedEndUserCredentialsMakeItUninitialised) {
  RpcAuthorityProto authority;
  EXPECT_TRUE(authority.IsInitialized());
  // An account-service cookie without its required field 2.
  authority.mutable_end_user_creds()->add_credential()->mutable_account_service_cookie();
  EXPECT_FALSE(authority.IsInitialized());
  // Switching to self deletes the incomplete credentials, so the missing required field no longer
  // counts.
  authority.mutable_self();
  EXPECT_TRUE(authority.IsInitialized());
}

TEST(RpcAuthorityTest, SetAllocatedHeapMessageGoesToTheOwnersArena) {
  google::protobuf::Arena arena;
  auto* on_arena = google::protobuf::Arena::CreateMessage<RpcAuthorityProto>(&arena);
  // There is no delete in this test: after set_allocated_legacy the arena owns the heap object and
  // frees it when the arena is destroyed.
  auto* heap_legacy = new RpcAuthorityProto::Legacy;
  heap_legacy->set_string_1("h");
  on_arena->set_allocated_legacy(heap_legacy);  // handed to the arena
  EXPECT_EQ(on_arena->legacy().string_1(), "h");
}

TEST(AuthorityFromEnvironmentTest, EnvVarsAreOneTwoFourAndFive) {
  // The range runs past both ends and over the gaps at 0 and 3, since a plain check between 1 and
  // 5 would wrongly accept 3.
  for (int n = -1; n <= 6; ++n) {
    EXPECT_EQ(AuthorityFromEnvironment_EnvVars_IsValid(n), n == 1 || n == 2 || n == 4 || n == 5)
        << n;
  }
  EXPECT_EQ(AuthorityFromEnvironment_EnvVars_Name(
                static_cast<AuthorityFromEnvironment_EnvVars>(3)),
            "");
  // Initialised because EXPECT_TRUE does not stop the test, so value is read below even if Parse
  // fails and leaves it untouched.
  AuthorityFromEnvironment_EnvVars value = AuthorityFromEnvironment::END_USER_CREDS_FILE;
  EXPECT_TRUE(
      AuthorityFromEnvironment_EnvVars_Parse("DATA_ACCESS_REASONS_FILE", &value));
  EXPECT_EQ(value, 4);
  EXPECT_EQ(RpcAuthorityProto::descriptor()->full_name(), "rpc.RpcAuthorityProto");
  EXPECT_EQ(RpcAuthorityProto::Self::descriptor()->full_name(), "rpc.RpcAuthorityProto.Self");
}

}  // namespace
}  // namespace rpc
