# A string with inline storage for short texts.
tolva_library(NAME strings_short_string
  HDRS short_string.h
  DEPS absl::strings absl::hash)
tolva_test(NAME strings_short_string_test SRCS short_string_test.cc
  DEPS strings_short_string absl::flat_hash_set)
