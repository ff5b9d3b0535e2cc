tolva_library(NAME base_hostname
  SRCS hostname.cc
  HDRS hostname.h
  DEPS absl::strings absl::str_format compat_absl_log)
tolva_test(NAME base_hostname_test SRCS hostname_test.cc DEPS base_hostname)
