tolva_library(NAME testing_proto_fields
  SRCS proto_fields.cc
  HDRS proto_fields.h
  DEPS protobuf::libprotobuf absl::strings GTest::gtest)
