# Comparison and redaction options on methods, fields and files. ALWAYSLINK:
# the options register whenever the target is linked.
tolva_proto_library(NAME security_proto_compare_proto ALWAYSLINK PROTOS proto_compare.proto)
tolva_test(NAME security_proto_compare_test
  SRCS proto_compare_test.cc
  DEPS security_proto_compare_proto testing_proto_fields testing_proto_round_trip
       testing_proto_schema_checks)
