# The authority under which a remote call is made.
tolva_proto_library(NAME security_rpc_proto PROTOS rpc_authority.proto
  DEPS security_credentials_proto)
tolva_test(NAME security_rpc_test
  SRCS rpc_authority_test.cc
  DEPS security_rpc_proto testing_proto_fields)
