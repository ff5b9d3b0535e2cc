// Seed inputs of credential_schemas_fuzzer: one filled message of each kind
// that nests others.
#include <string>

#include "security/credentials/fuzz/credential_schemas.h"
#include "security/token_issuance/token_issuance_options.pb.h"
#include "testing/fuzz/seed_support.h"
#include "testing/proto_fields.h"

namespace {

using ::credential_schemas_fuzz::Input;
using ::tolva_testing::MutableField;
using ::tolva_testing::SetField;

void CredentialSchemaSeed(const std::string& name, const google::protobuf::Message& message) {
  tolva_fuzz::Seed("security/credentials", "credential_schemas_fuzzer", name, Input(message));
}

}  // namespace

TOLVA_FUZZ_SEEDS(CredentialSchemaSeeds) {
  credential_token::EndUserCredentialToken token;
  SetField(&token, 1, "entry");
  SetField(&token, 1, "");
  SetField(&token, 2, "text");
  CredentialSchemaSeed("token", token);

  proto2::bridge::MessageSet set;
  SetField(MutableField(set.MutableExtension(
                            security::credentials::IAMRequestExtension::message_set_extension),
                        1),
           3, "x");
  security::credentials::DataAccessTokenScope* scope =
      set.MutableExtension(security::credentials::DataAccessTokenScope::message_set_extension);
  scope->add_scope();
  security::data_access::StandardDatScopeProto* standard =
      scope->MutableExtension(security::data_access::StandardDatScopeProto::dat_scope_extension);
  SetField(standard, 5, -1);
  SetField(standard, 5, 300);
  auto* user = standard->add_user_scopes_1();
  user->mutable_principal_id()->set_scope(security::credentials::PrincipalProto::HOST);
  SetField(user->mutable_principal_id()->mutable_host(), 1, "host");
  SetField(MutableField(MutableField(user, 3), 5), 1, "document");
  SetField(user, 6, 1);
  CredentialSchemaSeed("message_set", set);

  security::credentials::PrincipalExpressionProto expression;
  auto* principal = expression.add_disjunction()->add_principal();
  SetField(principal->mutable_account_user(), 1, 42);
  SetField(principal->mutable_simple_secret_holder()->mutable_label(), 1, 4);
  principal->mutable_anonymous_session();
  CredentialSchemaSeed("principals", expression);

  security::credentials::UserPrincipalProto user_principal;
  SetField(user_principal.mutable_user()->mutable_ldap_user(), 1, "ldap");
  CredentialSchemaSeed("user", user_principal);

  security::credentials::DataAccessReasonsFile reasons;
  SetField(MutableField(&reasons, 1), 13, 7);
  SetField(MutableField(&reasons, 1), 44, "why");
  CredentialSchemaSeed("reasons", reasons);

  token_issuance::TokenIssuanceUniverse universe;
  SetField(&universe, 1, token_issuance::WEARABLE);
  SetField(&universe, 2, token_issuance::TokenIssuanceUniverse::PROD);
  CredentialSchemaSeed("universe", universe);

  google::protobuf::EnumValueOptions options;
  options.AddExtension(token_issuance::options::primary_platforms, 1);
  options.AddExtension(token_issuance::options::primary_platforms, 2);
  options.SetExtension(token_issuance::options::payload_proto_name, "token_issuance.Payload");
  options.SetExtension(token_issuance::options::max_lifetime_seconds, 3600);
  CredentialSchemaSeed("enum_value_options", options);
}
