tolva_library(NAME strings_si_prefix
  SRCS si_prefix.cc
  HDRS si_prefix.h
  DEPS absl::strings absl::str_format)
tolva_test(NAME strings_si_prefix_test SRCS si_prefix_test.cc DEPS strings_si_prefix)
