# Issuing end-user credential tokens. A target of its own: the description
# names principals, whose schemas import the token above. ALWAYSLINK: the
# arguments register in message sets whenever the target is linked.
tolva_proto_library(NAME security_credential_token_issuance_proto ALWAYSLINK
  PROTOS credential_token_issuance.proto
  DEPS security_credential_token_proto security_credentials_proto util_status_cc_proto)
tolva_test(NAME security_credential_token_issuance_test
  SRCS credential_token_issuance_test.cc
  DEPS security_credential_token_issuance_proto testing_proto_fields testing_proto_round_trip
       testing_proto_schema_checks)
