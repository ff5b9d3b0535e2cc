# Which sentences the phrase-based engine translates instead of the neural one.
tolva_library(NAME translating_offline_rapid_response_fallback_to_pb
  SRCS fallback_to_pb.cc
  HDRS fallback_to_pb.h
  DEPS absl::strings
  PRIVATE_DEPS translating_offline_rapid_response_rules_proto
       util_utf8_normalize compat_absl_log)

tolva_test(NAME translating_offline_rapid_response_fallback_to_pb_test
  SRCS fallback_to_pb_test.cc
  DEPS translating_offline_rapid_response_fallback_to_pb
       translating_offline_rapid_response_rules_proto util_utf8_normalize
       testing_log_capture)
