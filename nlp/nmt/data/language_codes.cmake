tolva_proto_library(NAME nlp_nmt_data_language_pair_proto PROTOS language_pair.proto)

tolva_library(NAME nlp_nmt_data_language_codes
  SRCS language_codes.cc
  HDRS language_codes.h language_pair_less.h
  DEPS i18n_identifiers_language_code i18n_languages_language_proto
       nlp_nmt_data_language_pair_proto absl::status absl::statusor absl::strings
  PRIVATE_DEPS i18n_identifiers_language_code_converter i18n_identifiers_language_enum
       i18n_identifiers_language_info i18n_identifiers_subtag_codes
       i18n_languages_language_utils strings_ascii_case strings_short_string
       util_cache_flat_concurrent_cache compat_absl_log)

tolva_test(NAME nlp_nmt_data_language_codes_test
  SRCS language_codes_test.cc
  DEPS nlp_nmt_data_language_codes i18n_identifiers_language_code_converter
       i18n_identifiers_language_enum testing_log_capture)

tolva_benchmark(NAME nlp_nmt_data_language_codes_benchmark
  SRCS language_codes_benchmark.cc
  DEPS nlp_nmt_data_language_codes i18n_identifiers_language_code_converter)
