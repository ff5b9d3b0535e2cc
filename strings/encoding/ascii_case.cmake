tolva_library(NAME strings_ascii_case
  SRCS ascii_case.cc
  HDRS ascii_case.h
  DEPS absl::strings
  PRIVATE_DEPS strings_memutil absl::hash)
tolva_test(NAME strings_ascii_case_test SRCS ascii_case_test.cc
  DEPS strings_ascii_case absl::flat_hash_set)
