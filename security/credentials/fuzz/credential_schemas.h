// The message types that credential_schemas_fuzzer reads, in the order of
// the input byte that selects one, for the target and its seed writer.
#ifndef SECURITY_CREDENTIALS_FUZZ_CREDENTIAL_SCHEMAS_H_
#define SECURITY_CREDENTIALS_FUZZ_CREDENTIAL_SCHEMAS_H_

#include <string>
#include <vector>

#include "google/protobuf/descriptor.pb.h"
#include "google/protobuf/message.h"
#include "security/credential_token/credential_token.pb.h"
#include "security/credential_token/credential_token_issuance.pb.h"
#include "security/credentials/authenticator.pb.h"
#include "security/credentials/data_access_reason.pb.h"
#include "security/credentials/data_access_reason_format_validator.pb.h"
#include "security/credentials/data_access_token_scope.pb.h"
#include "security/credentials/data_scope.pb.h"
#include "security/credentials/end_user_credentials.pb.h"
#include "security/credentials/iam_request_attributes.pb.h"
#include "security/credentials/principal.pb.h"
#include "security/credentials/user_principal.pb.h"
#include "security/datapol/datapol.pb.h"
#include "security/logs_proto/logs_annotations.pb.h"
#include "security/proto_compare/proto_compare.pb.h"
#include "security/rpc/rpc_authority.pb.h"
#include "security/rpcreplay/rpcreplay.pb.h"
#include "security/token_issuance/token_issuance.pb.h"
#include "testing/fuzz/proto_schemas.h"
#include "util/status/message_set.pb.h"

namespace credential_schemas_fuzz {

// The position in this list is what the selecting byte refers to: EndUserCredentialToken is 0,
// MessageSet is 3, StandardDatScopeProto is 8. Inserting, removing or reordering entries shifts
// the ones after them, so a stored input would then be read as a different type. Adding at the end
// leaves the existing positions as they are. A type needs to be listed once, even when several
// seeds use it.
inline const std::vector<const google::protobuf::Message*>& Prototypes() {
  // The vector is built on the first call and deliberately never deleted, so it stays usable while
  // other static objects are destroyed at exit. It does not own the messages: the default
  // instances belong to the generated code, and they serve as prototypes that must not be changed.
  static const auto* prototypes = new std::vector<const google::protobuf::Message*>{
      &credential_token::EndUserCredentialToken::default_instance(),
      &security::credentials::IAMRequestAttributes::default_instance(),
      &security::credentials::LoggableIAMRequestAttributes::default_instance(),
      &proto2::bridge::MessageSet::default_instance(),
      &security::credentials::DataAccessReasonsFile::default_instance(),
      &security::credentials::UserPrincipalProto::default_instance(),
      &security::credentials::PrincipalExpressionProto::default_instance(),
      &security::credentials::DataAccessTokenScope::default_instance(),
      &security::data_access::StandardDatScopeProto::default_instance(),
      &token_issuance::TokenIssuanceUniverse::default_instance(),
      &google::protobuf::EnumValueOptions::default_instance(),
      &security::credentials::AuthenticatorProto::default_instance(),
      &security::credentials::LoggableAuthenticatorProto::default_instance(),
      &security::credentials::DataAccessTokenLoggingParams::default_instance(),
      &security::credentials::RequesterCredential::default_instance(),
      &security::credentials::EndUserCredentialsProto::default_instance(),
      &security::credentials::LoggableEndUserCredentialsProto::default_instance(),
      &rpc::RpcAuthorityProto::default_instance(),
      &credential_token::EndUserCredentialTokenDescription::default_instance(),
      &security::credentials::DataAccessReasonFormatValidator::default_instance(),
      // Option messages carry the justification, comparison, replay,
      // log-handling and data-policy options as extensions.
      &google::protobuf::FieldOptions::default_instance(),
      &google::protobuf::MessageOptions::default_instance(),
      &google::protobuf::FileOptions::default_instance(),
      &google::protobuf::MethodOptions::default_instance(),
  };
  // The reference stays valid for the life of the process, so callers may hold on to it.
  return *prototypes;
}

// The selecting byte followed by the message's wire form.
inline std::string Input(const google::protobuf::Message& message) {
  // Passing the same list that the fuzz target uses is what makes the byte written here select the
  // same type there. The message's type must therefore appear in Prototypes(); a seed for a new
  // type needs its entry there first.
  return tolva_fuzz::SchemaInput(Prototypes(), message);
}

}  // namespace credential_schemas_fuzz

#endif  // SECURITY_CREDENTIALS_FUZZ_CREDENTIAL_SCHEMAS_H_
