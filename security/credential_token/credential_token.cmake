# The end-user credential token that file options and operations carry.
tolva_proto_library(NAME security_credential_token_proto PROTOS credential_token.proto)
tolva_test(NAME security_credential_token_test
  SRCS credential_token_test.cc
  DEPS security_credential_token_proto testing_proto_fields)
