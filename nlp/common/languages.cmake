tolva_library(NAME nlp_common_languages
  SRCS languages.cc
  HDRS languages.h
  DEPS i18n_languages_language_proto absl::strings
  PRIVATE_DEPS util_qtl_map_util compat_absl_log)

tolva_test(NAME nlp_common_languages_test
  SRCS languages_test.cc
  DEPS nlp_common_languages i18n_languages_language_utils)
