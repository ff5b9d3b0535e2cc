tolva_library(NAME strings_split
  SRCS split.cc
  HDRS split.h
  DEPS absl::strings compat_absl_charset
  PRIVATE_DEPS strings_numbers compat_absl_log)
tolva_test(NAME strings_split_test SRCS split_test.cc DEPS strings_split)
