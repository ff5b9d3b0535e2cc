tolva_library(NAME nlp_kestrin_nlp_config
  SRCS config.cc
  HDRS config.h
  DEPS i18n_languages_language_proto absl::status absl::statusor
  PRIVATE_DEPS i18n_languages_language_utils util_hash util_qtl_map_util absl::strings
       compat_absl_log)

tolva_test(NAME nlp_kestrin_nlp_config_test
  SRCS config_test.cc
  DEPS nlp_kestrin_nlp_config util_hash)
