# The beam search every neural decoder of the translator runs over its step
# log-probabilities.
tolva_library(NAME vantor_device_ops_beam_search
  SRCS beam_search.cc
  HDRS beam_search.h
  DEPS vantor_device_ops_params_proto absl::status absl::statusor absl::span
  PRIVATE_DEPS strings_numbers util_ret_check util_status_builder absl::strings)

tolva_test(NAME vantor_device_ops_beam_search_test
  SRCS beam_search_test.cc
  DEPS vantor_device_ops_beam_search)

tolva_benchmark(NAME vantor_device_ops_beam_search_benchmark
  SRCS beam_search_benchmark.cc
  DEPS vantor_device_ops_beam_search)
