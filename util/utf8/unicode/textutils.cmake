tolva_library(NAME util_utf8_textutils
  SRCS textutils.cc
  HDRS textutils.h
  DEPS util_utf8_unicodetext util_utf8_unicodeproperty util_utf8_unicodeprops
       util_utf8_unilib util_utf8_statetable util_utf8_offsetmap
       util_utf8_normalize absl::strings compat_absl_log)

tolva_test(NAME util_utf8_textutils_test
  SRCS textutils_test.cc
  DEPS util_utf8_textutils util_utf8_unicodeprops util_utf8_offsetmap)
