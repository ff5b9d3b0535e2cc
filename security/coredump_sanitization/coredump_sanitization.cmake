tolva_library(NAME security_coredump_sanitization
  SRCS coredump_sanitization.cc
  HDRS coredump_sanitization.h
  DEPS absl::flags OpenSSL::Crypto compat_absl_log)
tolva_test(NAME security_coredump_sanitization_test
  SRCS coredump_sanitization_test.cc
  DEPS security_coredump_sanitization absl::flags)
