tolva_library(NAME i18n_utf8_strutil
  SRCS strutil.cc
  HDRS strutil.h
  DEPS util_utf8_unicodeprops util_utf8_unicodeproperty util_utf8_unilib
       i18n_utf8_encodingutils strings_log_excerpt ICU::uc absl::strings
       compat_absl_log)

tolva_test(NAME i18n_utf8_strutil_test
  SRCS strutil_test.cc
  DEPS i18n_utf8_strutil i18n_utf8_letter util_utf8_unicodeprops
       util_utf8_unilib strings_log_excerpt testing_guarded_buffer
       testing_log_capture absl::strings)
