# The replay option on fields. ALWAYSLINK: it registers whenever the target
# is linked.
tolva_proto_library(NAME security_rpcreplay_proto ALWAYSLINK PROTOS rpcreplay.proto)
tolva_test(NAME security_rpcreplay_test
  SRCS rpcreplay_test.cc
  DEPS security_rpcreplay_proto testing_proto_fields testing_proto_round_trip
       testing_proto_schema_checks)
