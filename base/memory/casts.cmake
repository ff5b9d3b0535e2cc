tolva_library(NAME base_casts
  SRCS casts.cc
  HDRS casts.h
  DEPS absl::raw_logging_internal absl::demangle_internal)
tolva_test(NAME base_casts_test SRCS casts_test.cc DEPS base_casts)
