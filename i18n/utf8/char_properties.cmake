# Named character properties. Linked whole: the properties register their
# names at load time.
tolva_library(NAME i18n_utf8_char_properties
  SRCS char_properties.cc
  HDRS char_properties.h
  DEPS util_utf8_unicodeproperty util_utf8_unilib util_registration
       strings_log_excerpt absl::strings absl::str_format compat_absl_log
  ALWAYSLINK)

tolva_test(NAME i18n_utf8_char_properties_test
  SRCS char_properties_test.cc
  DEPS i18n_utf8_char_properties testing_log_capture testing_guarded_buffer)
