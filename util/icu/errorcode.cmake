tolva_library(NAME util_icu_errorcode
  SRCS errorcode.cc
  HDRS errorcode.h
  DEPS ICU::uc compat_absl_log)

tolva_test(NAME util_icu_errorcode_test
  SRCS errorcode_test.cc
  DEPS util_icu_errorcode)
