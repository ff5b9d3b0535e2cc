# Messages between the SDK layer and the translation front end, and the
# helpers over the dictionary specification.
tolva_proto_library(NAME schemas_offline_service_proto
  PROTOS offline_service.proto SPEED)
tolva_library(NAME schemas_dict_spec_util
  SRCS dict_spec_util.cc
  HDRS dict_spec_util.h
  DEPS schemas_offline_service_proto absl::strings)
tolva_test(NAME schemas_offline_service_test
  SRCS offline_service_test.cc
  DEPS schemas_offline_service_proto testing_proto_round_trip)
tolva_test(NAME schemas_dict_spec_util_test
  SRCS dict_spec_util_test.cc
  DEPS schemas_dict_spec_util)
