# Data-policy annotations on messages, fields, files and enumeration values.
# ALWAYSLINK: they register whenever the target is linked.
tolva_proto_library(NAME security_datapol_proto ALWAYSLINK
  PROTOS datapol.proto classification.proto)
tolva_test(NAME security_datapol_test
  SRCS datapol_test.cc
  DEPS security_datapol_proto testing_proto_fields testing_proto_round_trip
       testing_proto_schema_checks)
