# Fixed translations of whole speech sentences.
tolva_library(NAME translating_offline_rapid_response_stt_rapid_response
  SRCS stt_rapid_response.cc
  HDRS stt_rapid_response.h
  DEPS absl::flat_hash_map absl::strings
  PRIVATE_DEPS translating_offline_rapid_response_rules_proto strings_log_excerpt compat_absl_log)

tolva_test(NAME translating_offline_rapid_response_stt_rapid_response_test
  SRCS stt_rapid_response_test.cc
  DEPS translating_offline_rapid_response_stt_rapid_response
       translating_offline_rapid_response_rules_proto testing_log_capture)
