// Seed inputs of credential_schemas_fuzzer: one filled message of each kind
// that nests others, and one authenticator of each payload that nests more.
#include <string>

#include "security/credentials/fuzz/credential_schemas.h"
#include "security/credentials/data_access_justifications.pb.h"
#include "security/datapol/classification.pb.h"
#include "security/token_issuance/token_issuance_options.pb.h"
#include "testing/fuzz/seed_support.h"
#include "testing/protos/proto_fields.h"

namespace {

using ::credential_schemas_fuzz::Input;
using ::tolva_testing::MutableField;
using ::tolva_testing::SetField;

// Fixes the directory and the target name, so a seed below supplies just its own name and message.
// Input() adds the selecting byte from the message's type, which is why callers never state a
// position.
void CredentialSchemaSeed(const std::string& name, const google::protobuf::Message& message) {
  tolva_fuzz::Seed("security/credentials", "credential_schemas_fuzzer", name, Input(message));
}

}  // namespace

// Each block fills one message and hands it over under a name no other block uses. Fields are set
// through generated accessors or by number, and messages with required fields get them filled,
// since an uninitialised message is not a valid thing to serialize.
TOLVA_FUZZ_SEEDS(CredentialSchemaSeeds) {
  credential_token::EndUserCredentialToken token;
  SetField(&token, 1, "entry");
  SetField(&token, 1, "");
  SetField(&token, 2, "text");
  CredentialSchemaSeed("token", token);

  // One set carries three items of different types. They are written in ascending type number,
  // whatever the order in which they are added here: scope 15869037, logging parameters 16225877,
  // request attributes 59329426.
  proto2::bridge::MessageSet set;
  SetField(MutableField(set.MutableExtension(
                            security::credentials::IAMRequestExtension::message_set_extension),
                        1),
           3, "x");
  // This pointer, and those taken from it below, point into the set, which owns the messages.
  // Later changes through them therefore still reach the seed, as long as they come before it is
  // written.
  security::credentials::DataAccessTokenScope* scope =
      set.MutableExtension(security::credentials::DataAccessTokenScope::message_set_extension);
  scope->add_scope();
  // An extension inside an extension: the standard scope hangs off the token scope, which is
  // itself an item of the set.
  security::data_access::StandardDatScopeProto* standard =
      scope->MutableExtension(security::data_access::StandardDatScopeProto::dat_scope_extension);
  // The packed list mixes a ten-byte varint (-1) with a two-byte one (300 is AC 02), so the seed
  // has elements of unequal length.
  SetField(standard, 5, -1);
  SetField(standard, 5, 300);
  auto* user = standard->add_user_scopes_1();
  // Setting the scope number does not create the host message; that is a separate step. An empty
  // host would leave the whole set uninitialised, so it is given a value.
  user->mutable_principal_id()->set_scope(security::credentials::PrincipalProto::HOST);
  SetField(user->mutable_principal_id()->mutable_host(), 1, "host");
  SetField(MutableField(MutableField(user, 3), 5), 1, "document");
  // The user type must be one the enumeration knows. A 3, for example, would come back from
  // parsing as an unknown field and not as field 6.
  SetField(user, 6, 1);
  SetField(MutableField(set.MutableExtension(
                            security::credentials::DataAccessTokenLoggingParams::message_set_extension),
                        3),
           1, 9);
  CredentialSchemaSeed("message_set", set);

  security::credentials::PrincipalExpressionProto expression;
  auto* principal = expression.add_disjunction()->add_principal();
  // An account user without its field 1 counts as uninitialised, so it gets a number here.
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

  // Field 1 takes the platform and field 2 the realm. The loggable issuance below has its own
  // universe message, which accepts fewer platform numbers than this one.
  token_issuance::TokenIssuanceUniverse universe;
  SetField(&universe, 1, token_issuance::WEARABLE);
  SetField(&universe, 2, token_issuance::TokenIssuanceUniverse::PROD);
  CredentialSchemaSeed("universe", universe);

  // Custom options are ordinary extensions, so an options message can be filled and serialized
  // like any other. AddExtension appends to a repeated extension, while SetExtension replaces the
  // value of a singular one.
  google::protobuf::EnumValueOptions options;
  options.AddExtension(token_issuance::options::primary_platforms, 1);
  options.AddExtension(token_issuance::options::primary_platforms, 2);
  options.SetExtension(token_issuance::options::payload_proto_name, "token_issuance.Payload");
  options.SetExtension(token_issuance::options::max_lifetime_seconds, 3600);
  CredentialSchemaSeed("enum_value_options", options);

  security::credentials::AuthenticatorProto authenticator;
  SetField(&authenticator, 1, security::credentials::AuthenticatorProto::ACCOUNT_OSID_COOKIE);
  auto* osid = authenticator.mutable_account_osid_cookie();
  SetField(osid, 1, "osid");
  SetField(osid, 4, 7);
  // The cast is unchecked. It holds because field 3 of this message is an AccountSidCookieProto,
  // and it must be changed together with the schema if that type ever changes.
  auto* sid = static_cast<security::credentials::AccountSidCookieProto*>(MutableField(osid, 3));
  SetField(sid, 1, "sid");
  SetField(MutableField(sid, 2), 1, 1);
  SetField(MutableField(sid, 6), 2, "sidts");
  CredentialSchemaSeed("authenticator", authenticator);

  security::credentials::AuthenticatorProto testing;
  // The type in field 1 and the payload are set independently, and nothing in the message ties
  // them together. This seed pairs UNRECOGNIZED with the testing payload.
  SetField(&testing, 1, security::credentials::AuthenticatorProto::UNRECOGNIZED);
  auto* testing_payload = testing.mutable_testing_authenticator();
  SetField(testing_payload, 1, -5);
  // Touching the extension is enough to make it present, so the attribute set holds one item whose
  // message is empty.
  testing_payload->mutable_attribute()->MutableExtension(
      security::credentials::IAMRequestExtension::message_set_extension);
  auto* placeholder = MutableField(testing_payload, 3);
  SetField(placeholder, 1, security::credentials::AuthenticatorProto::TESTING);
  SetField(MutableField(MutableField(placeholder, 2), 2), 1, 3);
  CredentialSchemaSeed("testing_authenticator", testing);

  // The loggable payloads are members of one oneof, and setting a second member clears the first.
  // That is why each payload from here on gets a fresh authenticator.
  security::credentials::LoggableAuthenticatorProto loggable_token;
  SetField(&loggable_token, 1, security::credentials::AuthenticatorProto::DATA_ACCESS_TOKEN);
  auto* data_access_token = loggable_token.mutable_loggable_data_access_token();
  SetField(MutableField(data_access_token, 2), 3, "reason");
  // The token can hold a standard scope in its own field as well as a token scope, and this seed
  // fills both so that the two paths are reached in one input.
  data_access_token->mutable_scope()->add_scope();
  SetField(data_access_token, 8, security::credentials::DataAccessTokenLoggingParams::ADMIN);
  SetField(data_access_token->add_delegate()->mutable_email_owner(), 1, "delegate");
  // Only the number naming the kind of principal is set. No circle message is created, so the two
  // may disagree, and a reader has to cope with that.
  data_access_token->mutable_requester()->set_scope(security::credentials::PrincipalProto::CIRCLE);
  SetField(data_access_token->mutable_standard_dat_scope(), 2, "standard");
  CredentialSchemaSeed("loggable_data_access_token", loggable_token);

  security::credentials::LoggableAuthenticatorProto loggable_issuance;
  auto* issuance = loggable_issuance.mutable_loggable_token_issuance();
  SetField(issuance, 1, "issuer");
  auto* loggable_universe = MutableField(issuance, 3);
  SetField(loggable_universe, 1, token_issuance::DEVICE);
  SetField(loggable_universe, 2, token_issuance::TokenIssuanceUniverse::TEST);
  issuance->mutable_loggable_platform_payload()->set_type_url("type.example/payload");
  // Any keeps its value as plain bytes and does not check them against the type URL when
  // serialized, so the URL need not name a linked type. The two bytes read as field 1 = 1, and the
  // explicit length makes the string independent of a terminating zero.
  issuance->mutable_loggable_platform_payload()->set_value(std::string("\x08\x01", 2));
  CredentialSchemaSeed("loggable_token_issuance", loggable_issuance);

  security::credentials::LoggableAuthenticatorProto loggable_control;
  auto* control = loggable_control.mutable_loggable_service_control_token();
  SetField(control, 8, "");
  // 2 is the highest account type the enumeration accepts; 3 would be parsed as an unknown field.
  SetField(control, 15, 2);
  // Field numbers from 16 up need two tag bytes, so fields 22 and 25 exercise the longer form.
  SetField(control, 22, -1);
  SetField(MutableField(MutableField(control, 25), 1), 2, 3);
  CredentialSchemaSeed("loggable_service_control_token", loggable_control);

  security::credentials::LoggableAuthenticatorProto loggable_ticket;
  auto* ticket = loggable_ticket.mutable_loggable_internal_sso_ticket();
  SetField(ticket, 5, 5);
  // The membership in field 9 requires its field 1. Without it the ticket, and the authenticator
  // around it, would be uninitialised.
  SetField(MutableField(ticket, 9), 1, "group");
  SetField(ticket, 10, "x");
  CredentialSchemaSeed("loggable_internal_sso_ticket", loggable_ticket);

  security::credentials::LoggableAuthenticatorProto loggable_issue;
  auto* issue = loggable_issue.mutable_loggable_account_issue();
  SetField(MutableField(issue, 2), 1, 11);
  auto* dat_info = MutableField(issue, 5);
  SetField(dat_info, 1, security::credentials::DataAccessTokenLoggingParams::DEBUGGING);
  SetField(MutableField(dat_info, 3), 1, security::credentials::PrincipalProto::HOST);
  SetField(MutableField(issue, 6), 1, 3);
  CredentialSchemaSeed("loggable_account_issue", loggable_issue);

  security::credentials::DataAccessTokenLoggingParams params;
  SetField(&params, 1, 1);
  SetField(MutableField(&params, 2), 13, 2);
  params.mutable_requester()->mutable_all_authenticated_users();
  SetField(&params, 4, security::credentials::DataAccessTokenLoggingParams::MAPREDUCE);
  // 258 does not fit in seven bits and is written as the two bytes 82 02.
  SetField(&params, 9, 258);
  SetField(&params, 11, 1);
  CredentialSchemaSeed("logging_params", params);

  security::credentials::RequesterCredential requester;
  SetField(&requester, 1, security::credentials::AuthenticatorProto::CAP_TOKEN);
  SetField(&requester, 2, security::credentials::DataAccessTokenLoggingParams::ADMIN);
  CredentialSchemaSeed("requester", requester);

  // Fills a credential, the asserted user, the assertion, attributes, a reason and the access
  // parameters together. The message is used again for the authority seed below, so changes made
  // here show up in both.
  security::credentials::EndUserCredentialsProto credentials;
  credentials.add_credential()->mutable_account_service_cookie()->set_string_2("c");
  credentials.mutable_asserted_user()->mutable_user()->mutable_account_user()->set_int64_1(7);
  credentials.set_access_assertion_3(security::credentials::EndUserCredentialsProto::SINGLE_USER);
  credentials.mutable_iam_attributes()->set_string_1("a");
  credentials.add_data_access_reason();
  credentials.mutable_internal_access_params_6()->add_oncall_rotation_2()->set_string_1("r");
  credentials.mutable_internal_access_params_6()->mutable_approval_store_3()->set_string_1("s");
  CredentialSchemaSeed("end_user_credentials", credentials);

  security::credentials::LoggableEndUserCredentialsProto loggable_credentials;
  loggable_credentials.add_loggable_credential();
  loggable_credentials.add_data_access_reason();
  loggable_credentials.mutable_iam_attributes()->set_bool_1(true);
  // The approver's account user gets its required number, without which the loggable credentials
  // would be uninitialised.
  loggable_credentials.mutable_internal_access_params_6()
      ->add_preferred_approver()
      ->mutable_account_user()
      ->set_int64_1(1);
  CredentialSchemaSeed("loggable_end_user_credentials", loggable_credentials);

  rpc::RpcAuthorityProto authority;
  // This is a deep copy, so the authority does not depend on the credentials afterwards.
  authority.mutable_end_user_creds()->CopyFrom(credentials);
  CredentialSchemaSeed("rpc_authority_end_user", authority);
  // The same authority object is reused: the first seed was written before self was touched, and
  // this one after it. Swapping the two blocks would change what the first seed contains.
  authority.mutable_self()->add_reason();
  authority.mutable_self()->mutable_iam_attributes()->set_string_3("x");
  CredentialSchemaSeed("rpc_authority_self", authority);

  credential_token::EndUserCredentialTokenDescription description;
  SetField(description.add_delegate()->mutable_account_user(), 1, 7);
  SetField(&description, 2, -2);
  SetField(&description, 4, "text");
  SetField(&description, 7, 300);
  // The restrictions are a message set, so the token arguments go in as an extension and are then
  // filled by field number.
  SetField(MutableField(description.mutable_restrictions()->MutableExtension(
                            credential_token::EndUserCredentialTokenArgs::message_set_extension),
                        1),
           1, "minted");
  // An empty message that is present differs from an absent one: it is written as a tag with zero
  // length.
  description.mutable_comments();
  CredentialSchemaSeed("token_description", description);

  security::credentials::DataAccessReasonFormatValidator validator;
  validator.set_description("why");
  validator.set_regex("b/[0-9]+");
  SetField(MutableField(&validator, 4), 1, 10);
  CredentialSchemaSeed("reason_validator", validator);

  // Collects field annotations from several schemas in one message. For a repeated message
  // extension AddExtension returns the new element, which is then filled in place;
  // MutableExtension does the same for a singular one.
  google::protobuf::FieldOptions field;
  field.AddExtension(security::credentials::justification_types,
                     security::credentials::Justifications::BUG_ID);
  field.AddExtension(security::credentials::reason_slash_prefixes, "b/");
  // Extensions and their messages are filled here even with values that look empty, since 0 is a
  // value to carry and not a reason to leave the field out.
  SetField(field.MutableExtension(proto_compare::options), 3, 0);
  SetField(field.AddExtension(proto_compare::sdr_redaction), 8, 5);
  SetField(field.MutableExtension(rpcreplay::processing)->mutable_set_regex_to_value(), 1, ".*");
  field.SetExtension(logs_proto::is_encrypted, true);
  field.SetExtension(logs_proto::id_type, logs_proto::LOGSID_OSTRAND_VISITOR_ID);
  field.MutableExtension(datapol::field_details)->add_semantic_type(datapol::ST_KEY);
  SetField(field.AddExtension(datapol::retention), 1, datapol::RT_ARCHIVAL);
  SetField(field.MutableExtension(datapol::location_qualifier), 5, true);
  CredentialSchemaSeed("field_options", field);

  google::protobuf::MessageOptions message;
  message.SetExtension(logs_proto::field_encryption_key_name, "key");
  SetField(MutableField(message.MutableExtension(logs_proto::msg_details), 1), 1, "a");
  SetField(MutableField(message.MutableExtension(logs_proto::msg_details), 1), 2, "b");
  SetField(message.MutableExtension(datapol::msg_qualifier), 8, -1);
  message.SetExtension(datapol::msg_semantic_type, datapol::ST_OSTRAND_STORE_DATA);
  CredentialSchemaSeed("message_options", message);

  google::protobuf::FileOptions file;
  file.AddExtension(proto_compare::file_use_case, proto_compare::FILE_USE_CASE_EXTERNAL_TPC);
  file.SetExtension(proto_compare::file_vetting_status, "vetted");
  // An extension tracks its presence, so the empty text is still written, as a tag with zero
  // length.
  file.SetExtension(datapol::file_vetting_status, "");
  file.SetExtension(logs_proto::file_vetted_for_logs_annotations, true);
  CredentialSchemaSeed("file_options", file);

  google::protobuf::MethodOptions method;
  method.SetExtension(proto_compare::tpc_type, proto_compare::TT_CHANGE);
  method.SetExtension(proto_compare::method_comment, "compared");
  CredentialSchemaSeed("method_options", method);

  // A second seed of the same message type as the earlier enum value options. It gets the same
  // selecting byte and differs only in the extension it carries.
  google::protobuf::EnumValueOptions classified;
  auto* classification = classified.MutableExtension(datapol::classification::options);
  SetField(classification, 1, "a");
  SetField(classification, 1, "b");
  SetField(classification, 2, "c");
  CredentialSchemaSeed("classification_options", classified);
}
