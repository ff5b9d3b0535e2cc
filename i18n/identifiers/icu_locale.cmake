# Conversion between LanguageCode and ICU locales, and ICU's currency of a
# locale.
tolva_library(NAME i18n_identifiers_icu_locale
  SRCS icu_locale_converter.cc icu_wrapper.cc
  HDRS icu_locale_converter.h icu_wrapper.h
  DEPS i18n_identifiers_language_code i18n_identifiers_subtag_codes
       util_cache_flat_concurrent_cache strings_short_string absl::time ICU::uc
  PRIVATE_DEPS i18n_identifiers_language_code_converter util_icu_errorcode util_icu)

tolva_test(NAME i18n_identifiers_icu_locale_test
  SRCS icu_locale_converter_test.cc
  DEPS i18n_identifiers_icu_locale i18n_identifiers_language_code_converter absl::time
       ICU::uc)
