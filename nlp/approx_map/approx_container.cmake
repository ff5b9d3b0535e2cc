# The file code and parameter block that open every approximate-map stream.
tolva_library(NAME nlp_approx_map_approx_container
  SRCS approx_container.cc
  HDRS approx_container.h
  DEPS nlp_approx_map_approx_params_proto nlp_approx_map_input_reader absl::strings
  PRIVATE_DEPS nlp_approx_map_padding strings_numbers compat_absl_log)
tolva_test(NAME nlp_approx_map_approx_container_test
  SRCS approx_container_test.cc
  DEPS nlp_approx_map_approx_container testing_approx_stream_writer testing_log_capture)
