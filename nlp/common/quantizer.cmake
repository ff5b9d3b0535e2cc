# Scalar quantizers: floats to codes of a few bits and back.
tolva_library(NAME nlp_common_quantizer
  SRCS quantizer.cc
  HDRS quantizer.h
  DEPS absl::flags
  PRIVATE_DEPS util_math_mathutil compat_absl_log)
tolva_test(NAME nlp_common_quantizer_test
  SRCS quantizer_test.cc
  DEPS nlp_common_quantizer testing_log_capture absl::flags)
