tolva_library(NAME strings_stringprintf
  SRCS stringprintf.cc
  HDRS stringprintf.h
  DEPS absl::base)
tolva_test(NAME strings_stringprintf_test SRCS stringprintf_test.cc DEPS strings_stringprintf)
