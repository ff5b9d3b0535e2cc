# The phrase-based decoder's n-gram language model, opened in place.
tolva_library(NAME nlp_prodlm_internal_offline_lm_approx_map
  SRCS offline_lm_approx_map.cc
  HDRS offline_lm_approx_map.h
  PRIVATE_DEPS compat_absl_log)
tolva_test(NAME nlp_prodlm_internal_offline_lm_approx_map_test
  SRCS offline_lm_approx_map_test.cc
  DEPS nlp_prodlm_internal_offline_lm_approx_map testing_log_capture)
