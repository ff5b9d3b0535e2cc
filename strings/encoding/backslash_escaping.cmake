tolva_library(NAME strings_backslash_escaping
  SRCS backslash_escaping.cc
  HDRS backslash_escaping.h
  DEPS absl::strings compat_absl_charset
  PRIVATE_DEPS strings_log_excerpt strings_utf8_char compat_absl_log)
tolva_test(NAME strings_backslash_escaping_test SRCS backslash_escaping_test.cc
  DEPS strings_backslash_escaping testing_log_capture)
