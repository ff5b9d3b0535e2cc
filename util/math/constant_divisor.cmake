# Division by a run-time constant through a precomputed reciprocal.
tolva_library(NAME util_math_constant_divisor
  SRCS constant_divisor.cc
  HDRS constant_divisor.h
  DEPS compat_absl_log)
tolva_test(NAME util_math_constant_divisor_test SRCS constant_divisor_test.cc
  DEPS util_math_constant_divisor)
