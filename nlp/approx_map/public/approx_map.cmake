# The approximate map from strings to 64-bit values (word clusters).
tolva_library(NAME nlp_approx_map
  SRCS approx_map.cc
  HDRS approx_map.h
  DEPS nlp_approx_map_input_reader nlp_approx_map_approx_params_proto
  PRIVATE_DEPS nlp_approx_map_approx_container nlp_approx_map_approx_table
               nlp_approx_map_value_table nlp_approx_map_padding util_hash compat_absl_log)
tolva_test(NAME nlp_approx_map_test
  SRCS approx_map_test.cc
  DEPS nlp_approx_map testing_approx_stream_writer testing_guarded_buffer testing_log_capture
       util_hash)
tolva_benchmark(NAME nlp_approx_map_benchmark
  SRCS approx_map_benchmark.cc
  DEPS nlp_approx_map testing_approx_stream_writer util_hash absl::flat_hash_map)
