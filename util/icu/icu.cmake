tolva_library(NAME util_icu
  SRCS icu_error_space.cc unicode_string_conversions.cc
  HDRS icu_error_space.h unicode_string_conversions.h
  DEPS util_status util_utf8_unicodetext compat_absl_log absl::status absl::strings
       ICU::uc)
tolva_test(NAME util_icu_test SRCS icu_error_space_test.cc unicode_string_conversions_test.cc
  DEPS util_icu util_status_proto_util)
