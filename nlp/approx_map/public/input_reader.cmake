# Readers of approximate-map byte streams.
tolva_library(NAME nlp_approx_map_input_reader
  SRCS input_reader.cc
  HDRS input_reader.h
  DEPS compat_absl_log)
tolva_test(NAME nlp_approx_map_input_reader_test
  SRCS input_reader_test.cc
  DEPS nlp_approx_map_input_reader testing_guarded_buffer testing_log_capture)
