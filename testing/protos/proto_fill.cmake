tolva_library(NAME testing_proto_fill
  SRCS proto_fill.cc
  HDRS proto_fill.h
  DEPS protobuf::libprotobuf absl::strings)
