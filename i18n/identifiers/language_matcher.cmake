# Accept-Language priority lists and the language matcher over ICU's.
tolva_library(NAME i18n_identifiers_language_matcher
  SRCS language_priority_list.cc language_matcher.cc
  HDRS language_priority_list.h language_matcher.h
  DEPS i18n_identifiers_language_code absl::span absl::strings ICU::uc
  PRIVATE_DEPS i18n_identifiers_icu_locale i18n_identifiers_language_code_converter
       util_icu_errorcode strings_ascii_case strings_numbers absl::flat_hash_map
       compat_absl_log PkgConfig::RE2)

# Shows ICU's internal API (for LocaleMatcher::internalMatch), so no other
# source may share its translation unit.
set_source_files_properties(language_matcher.cc PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

tolva_test(NAME i18n_identifiers_language_matcher_test
  SRCS language_matcher_test.cc
  DEPS i18n_identifiers_language_matcher i18n_identifiers_language_code_converter)
