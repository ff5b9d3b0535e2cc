# Structured approximate maps: n-gram keys hashed incrementally, one table
# set per key length, with prefix, suffix and bounded walks.
tolva_library(NAME nlp_approx_map_structured_map
  SRCS structured_map.cc
  HDRS structured_map.h
  DEPS nlp_approx_map_approx_container nlp_approx_map_approx_table nlp_approx_map_value_table
       nlp_approx_map_approx_params_proto nlp_approx_map_input_reader absl::flags
  PRIVATE_DEPS nlp_approx_map_padding compat_absl_log)
tolva_test(NAME nlp_approx_map_structured_map_test
  SRCS structured_map_test.cc
  DEPS nlp_approx_map_structured_map testing_approx_stream_writer testing_lm_segment_writer
       testing_log_capture absl::flags)
