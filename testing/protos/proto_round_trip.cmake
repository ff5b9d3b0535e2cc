tolva_library(NAME testing_proto_round_trip
  SRCS proto_round_trip.cc
  HDRS proto_round_trip.h
  DEPS protobuf::libprotobuf absl::strings GTest::gtest)
