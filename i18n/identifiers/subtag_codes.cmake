# Script, region and currency codes and their process-wide converters.
tolva_library(NAME i18n_identifiers_subtag_codes
  SRCS code_converter.cc script_code.cc script_code_converter.cc region_code.cc
       region_code_converter.cc currency_code.cc currency_code_converter.cc
  HDRS code_converter.h script_code.h script_code_converter.h region_code.h
       region_code_converter.h currency_code.h currency_code_converter.h
  DEPS absl::flat_hash_map absl::flat_hash_set absl::node_hash_map absl::strings
       absl::str_format compat_absl_log ICU::uc
  PRIVATE_DEPS strings_search PkgConfig::RE2)

tolva_test(NAME i18n_identifiers_subtag_codes_test
  SRCS subtag_codes_test.cc
  DEPS i18n_identifiers_subtag_codes testing_log_capture ICU::uc)
