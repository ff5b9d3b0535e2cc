# The language-code value.
tolva_library(NAME i18n_identifiers_language_code
  SRCS language_code.cc
  HDRS language_code.h internal/language_code_extra.h
  DEPS i18n_identifiers_subtag_codes absl::strings compat_absl_log)

tolva_test(NAME i18n_identifiers_language_code_test
  SRCS language_code_test.cc
  DEPS i18n_identifiers_language_code)
