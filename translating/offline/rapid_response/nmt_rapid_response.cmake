# Attention-checked corrections of known bad neural translations.
tolva_library(NAME translating_offline_rapid_response_nmt_rapid_response
  SRCS nmt_rapid_response.cc
  HDRS nmt_rapid_response.h
  DEPS nlp_parlux_decode_out
       translating_offline_base_translate_instance
       absl::span absl::strings
  PRIVATE_DEPS translating_offline_rapid_response_rules_proto
       util_utf8_normalize compat_absl_log)

tolva_test(NAME translating_offline_rapid_response_nmt_rapid_response_test
  SRCS nmt_rapid_response_test.cc
  DEPS translating_offline_rapid_response_nmt_rapid_response
       translating_offline_rapid_response_rules_proto testing_log_capture)
