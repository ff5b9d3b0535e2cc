# Code-to-value tables of the approximate maps.
tolva_library(NAME nlp_approx_map_value_table
  SRCS value_table.cc
  HDRS value_table.h
  DEPS nlp_approx_map_input_reader
  PRIVATE_DEPS nlp_approx_map_padding compat_absl_log)
tolva_test(NAME nlp_approx_map_value_table_test
  SRCS value_table_test.cc
  DEPS nlp_approx_map_value_table testing_approx_stream_writer testing_log_capture)
