tolva_library(NAME i18n_utf8_letter
  SRCS letter.cc
  HDRS letter.h
  DEPS util_utf8_deprecated_utf8 util_utf8_unicodeprops util_utf8_unilib
       util_utf8_rune i18n_utf8_encodingutils util_hash strings_log_excerpt
       absl::strings absl::str_format compat_absl_log)

tolva_test(NAME i18n_utf8_letter_test
  SRCS letter_test.cc
  DEPS i18n_utf8_letter util_utf8_deprecated_utf8 util_utf8_offsetmap
       util_hash strings_log_excerpt testing_guarded_buffer testing_log_capture
       ICU::uc)
