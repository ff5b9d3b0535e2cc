tolva_library(NAME util_math_mathutil
  SRCS mathutil.cc
  HDRS mathutil.h
  DEPS compat_absl_log)
tolva_test(NAME util_math_mathutil_test SRCS mathutil_test.cc DEPS util_math_mathutil)
