# Splitting lines into fields, and joining fields into CSV lines.
tolva_library(NAME strings_split
  SRCS split.cc join.cc
  HDRS split.h join.h
  DEPS absl::strings absl::span compat_absl_charset
  PRIVATE_DEPS strings_numbers strings_encodings compat_absl_log)
tolva_test(NAME strings_split_test SRCS split_test.cc join_test.cc DEPS strings_split)
