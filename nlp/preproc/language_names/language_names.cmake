# Language display names and codes, language pairs as text, and the older
# codes that existing models expect.
tolva_library(NAME nlp_preproc_internal_language_names
  SRCS language_names.cc
  HDRS language_names.h
  DEPS i18n_identifiers_language_code i18n_languages_language_proto absl::strings
  PRIVATE_DEPS i18n_identifiers_language_code_converter i18n_languages_language_utils
       nlp_nmt_data_language_codes strings_log_excerpt absl::flat_hash_map compat_absl_log)

tolva_test(NAME nlp_preproc_internal_language_names_test
  SRCS language_names_test.cc
  DEPS nlp_preproc_internal_language_names i18n_identifiers_language_code_converter
       nlp_nmt_data_language_codes testing_log_capture)
