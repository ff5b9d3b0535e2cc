# Log-handling annotations on messages, fields and files. ALWAYSLINK: they
# register whenever the target is linked.
tolva_proto_library(NAME security_logs_proto ALWAYSLINK PROTOS logs_annotations.proto)
tolva_test(NAME security_logs_proto_test
  SRCS logs_annotations_test.cc
  DEPS security_logs_proto testing_proto_fields testing_proto_round_trip
       testing_proto_schema_checks)
