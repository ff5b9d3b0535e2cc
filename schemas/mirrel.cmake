# The configuration message of the front that cuts over-long sentences.
tolva_proto_library(NAME schemas_mirrel_proto PROTOS mirrel.proto SPEED)
tolva_test(NAME schemas_mirrel_test
  SRCS mirrel_test.cc
  DEPS schemas_mirrel_proto)
