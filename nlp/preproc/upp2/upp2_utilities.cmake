# URL and e-mail address validation with the suffix and script back-map
# tables (generated: tools/gen/gen_icann_suffix_data, gen_upp2_script_map).
tolva_library(NAME nlp_preproc_upp2_upp2_utilities
  SRCS upp2_utilities.cc icann_suffix_data.cc script_enum_map_data.cc
  HDRS upp2_utilities.h upp2_data.h
  DEPS util_utf8_unicodescript absl::flat_hash_map absl::strings
  PRIVATE_DEPS strings_search strings_memutil absl::flat_hash_set absl::str_format
       compat_absl_log)

tolva_test(NAME nlp_preproc_upp2_upp2_utilities_test
  SRCS upp2_utilities_test.cc
  DEPS nlp_preproc_upp2_upp2_utilities i18n_langid_unicode_lang_id ICU::uc)

tolva_benchmark(NAME nlp_preproc_upp2_upp2_utilities_benchmark
  SRCS upp2_utilities_benchmark.cc
  DEPS nlp_preproc_upp2_upp2_utilities PkgConfig::URIPARSER)
