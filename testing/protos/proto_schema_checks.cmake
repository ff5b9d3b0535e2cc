tolva_library(NAME testing_proto_schema_checks
  SRCS proto_schema_checks.cc
  HDRS proto_schema_checks.h
  DEPS testing_proto_fill testing_proto_round_trip protobuf::libprotobuf absl::strings
       GTest::gtest)
