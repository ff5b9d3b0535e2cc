tolva_library(NAME strings_log_excerpt
  SRCS log_excerpt.cc
  HDRS log_excerpt.h
  DEPS absl::strings)
tolva_test(NAME strings_log_excerpt_test SRCS log_excerpt_test.cc
  DEPS strings_log_excerpt)
