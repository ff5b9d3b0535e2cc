# Token-issuance universes and the options on enumeration values.
# ALWAYSLINK: the options register whenever the target is linked.
tolva_proto_library(NAME security_token_issuance_proto ALWAYSLINK
  PROTOS token_issuance.proto token_issuance_options.proto)
tolva_test(NAME security_token_issuance_test
  SRCS token_issuance_test.cc
  DEPS security_token_issuance_proto testing_proto_fields)
