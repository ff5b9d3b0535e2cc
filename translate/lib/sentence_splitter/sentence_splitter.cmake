# Cuts text into sentences before translation, and its request and answer
# messages.
tolva_proto_library(NAME translate_lib_sentence_splitter_proto
  PROTOS sentence_splitter.proto
  DEPS util_status_cc_proto)

tolva_library(NAME translate_lib_sentence_splitter_punctuation_mapper
  SRCS punctuation_mapper.cc
  HDRS punctuation_mapper.h
  DEPS absl::flat_hash_map compat_absl_log
  PRIVATE_DEPS util_utf8_rune)

tolva_library(NAME translate_lib_sentence_splitter_utf8_whitespace_delimiter
  SRCS utf8_whitespace_delimiter.cc
  HDRS utf8_whitespace_delimiter.h
  DEPS absl::strings
  PRIVATE_DEPS i18n_utf8_unicodeset ICU::uc compat_absl_log)

tolva_library(NAME translate_lib_sentence_splitter
  SRCS sentence_splitter.cc abbreviation_data.cc
  HDRS sentence_splitter.h abbreviation_data.h
  DEPS translate_lib_sentence_splitter_proto i18n_languages_language_proto absl::flat_hash_map
       absl::flat_hash_set absl::strings absl::span
  PRIVATE_DEPS translate_lib_sentence_splitter_punctuation_mapper
       translate_lib_sentence_splitter_utf8_whitespace_delimiter
       nlp_preproc_internal_thai_sentence_breaker nlp_nmt_data_language_codes
       i18n_identifiers_language_code_converter i18n_identifiers_language_enum i18n_utf8_strutil
       util_utf8_unilib util_status_proto_util base_call_once base_commandlineflags absl::flags
       PkgConfig::RE2 ICU::uc compat_absl_log)

tolva_test(NAME translate_lib_sentence_splitter_test
  SRCS sentence_splitter_test.cc punctuation_mapper_test.cc
  DEPS translate_lib_sentence_splitter translate_lib_sentence_splitter_punctuation_mapper
       translate_lib_sentence_splitter_utf8_whitespace_delimiter base_commandlineflags
       testing_log_capture absl::strings)

tolva_benchmark(NAME translate_lib_sentence_splitter_benchmark
  SRCS sentence_splitter_benchmark.cc
  DEPS translate_lib_sentence_splitter ICU::uc)
