# The credential schemas: IAM request attributes, data-access reasons,
# principals, data-access scopes, authenticators with their payloads and
# loggable forms, end-user credentials and their loggable form. ALWAYSLINK:
# their message-set members and the standard scope register as extensions
# whenever the target is linked.
tolva_proto_library(NAME security_credentials_proto ALWAYSLINK
  PROTOS iam_request_attributes.proto data_access_reason.proto user_principal.proto
         other_principals.proto principal.proto data_access_token_scope.proto
         data_scope.proto loggable_authenticator_records.proto authenticator.proto
         end_user_credentials.proto
         data_access_reason_format_validator.proto data_access_justifications.proto
  DEPS util_status_cc_proto security_credential_token_proto security_token_issuance_proto)
tolva_test(NAME security_credentials_test
  SRCS iam_request_attributes_test.cc principal_test.cc data_scope_test.cc
       data_access_reason_test.cc authenticator_test.cc loggable_authenticator_test.cc
       data_access_token_logging_test.cc end_user_credentials_test.cc
  DEPS security_credentials_proto util_status_cc_proto testing_proto_fields)
