# Bit-packed cell arrays of the approximate tables.
tolva_library(NAME nlp_approx_map_approx_array
  SRCS approx_array.cc
  HDRS approx_array.h
  DEPS nlp_approx_map_input_reader absl::flags
  PRIVATE_DEPS nlp_approx_map_padding compat_absl_log)
tolva_test(NAME nlp_approx_map_approx_array_test
  SRCS approx_array_test.cc
  DEPS nlp_approx_map_approx_array testing_approx_stream_writer testing_guarded_buffer
       testing_log_capture)
tolva_benchmark(NAME nlp_approx_map_approx_array_benchmark
  SRCS approx_array_benchmark.cc
  DEPS nlp_approx_map_approx_array testing_approx_stream_writer absl::flags)
