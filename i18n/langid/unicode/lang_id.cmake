# Languages and the scripts they are written in, with class ids for the
# pairs, and the block-to-script table of the Basic Multilingual Plane.
tolva_library(NAME i18n_langid_unicode_lang_id
  SRCS lang_id.cc
  HDRS lang_id.h
  DEPS i18n_languages_language_proto util_utf8_unicodescript
  PRIVATE_DEPS i18n_languages_language_utils base_call_once compat_absl_log)

tolva_test(NAME i18n_langid_unicode_lang_id_test
  SRCS lang_id_test.cc
  DEPS i18n_langid_unicode_lang_id i18n_languages_language_utils)
