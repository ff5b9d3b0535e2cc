tolva_library(NAME strings_numbers
  SRCS numbers.cc
  HDRS numbers.h
  DEPS absl::status absl::statusor absl::strings absl::str_format absl::int128
  PRIVATE_DEPS compat_absl_log)
tolva_test(NAME strings_numbers_test SRCS numbers_test.cc DEPS strings_numbers)
