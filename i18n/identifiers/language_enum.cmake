# Conversion between the language enumeration and language codes, and the
# flag hooks of codes and regions.
tolva_library(NAME i18n_identifiers_language_enum
  SRCS language_enum_language_code_converter.cc
  HDRS language_enum_language_code_converter.h
  DEPS i18n_identifiers_language_code i18n_identifiers_subtag_codes
       i18n_languages_language_proto util_cache_flat_concurrent_cache strings_short_string
       absl::flat_hash_map
  PRIVATE_DEPS i18n_identifiers_language_code_converter i18n_identifiers_language_matcher
       i18n_languages_language_utils absl::strings compat_absl_log)

tolva_library(NAME i18n_identifiers_language_code_flags
  SRCS language_code_flags.cc
  HDRS language_code_flags.h
  DEPS i18n_identifiers_language_code i18n_identifiers_subtag_codes absl::strings
  PRIVATE_DEPS i18n_identifiers_language_code_converter compat_absl_log)

tolva_test(NAME i18n_identifiers_language_enum_test
  SRCS language_enum_language_code_converter_test.cc language_code_flags_test.cc
  DEPS i18n_identifiers_language_enum i18n_identifiers_language_code_flags
       i18n_identifiers_language_code_converter i18n_languages_language_utils absl::flags)
