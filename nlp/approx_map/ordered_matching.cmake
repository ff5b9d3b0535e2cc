# Bloomier filter construction: ordered matching by peeling, with random
# universal hash functions.
tolva_library(NAME nlp_approx_map_ordered_matching
  SRCS ordered_matching.cc
  HDRS ordered_matching.h
  DEPS nlp_approx_map_approx_table util_random_random
  PRIVATE_DEPS compat_absl_log)
tolva_test(NAME nlp_approx_map_ordered_matching_test
  SRCS ordered_matching_test.cc
  DEPS nlp_approx_map_ordered_matching util_random_random testing_log_capture)
