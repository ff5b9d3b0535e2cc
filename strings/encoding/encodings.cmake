tolva_library(NAME strings_encodings
  SRCS encodings.cc line_endings.cc string_replace.cc
       view_consume.cc case_hash.cc
  HDRS encodings.h line_endings.h string_replace.h
       view_consume.h case_hash.h
  DEPS absl::strings absl::span compat_absl_log)
tolva_test(NAME strings_encodings_test
  SRCS encodings_test.cc text_helpers_test.cc
  DEPS strings_encodings)
