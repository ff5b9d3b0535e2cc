# Approximate tables (Bloomier filters, unary Bloom filters, test tables),
# their universal hash functions and the loader of table sets.
tolva_library(NAME nlp_approx_map_approx_table
  SRCS approx_table.cc
  HDRS approx_table.h universal_hash.h
  DEPS nlp_approx_map_approx_array nlp_approx_map_padding nlp_approx_map_input_reader
       util_random_random compat_absl_log
       absl::flat_hash_map
  PRIVATE_DEPS compat_absl_log)
tolva_test(NAME nlp_approx_map_approx_table_test
  SRCS approx_table_test.cc
  DEPS nlp_approx_map_approx_table testing_approx_stream_writer testing_log_capture)
