# Fixed tokens matched exactly or by their match-normalised form, and the
# preprocessor's built-in list of them.
tolva_library(NAME nlp_preproc_upp2_universal_token_matcher
  SRCS universal_token_matcher.cc universal_token_list.cc
  HDRS universal_token_matcher.h universal_token_list.h
  DEPS i18n_languages_language_proto absl::flat_hash_map absl::status absl::statusor
       absl::strings
  PRIVATE_DEPS nlp_components_component_utilities nlp_common_languages util_hash
       util_utf8_normalize util_status_builder compat_absl_log)

tolva_test(NAME nlp_preproc_upp2_universal_token_matcher_test
  SRCS universal_token_matcher_test.cc
  DEPS nlp_preproc_upp2_universal_token_matcher)

tolva_benchmark(NAME nlp_preproc_upp2_universal_token_matcher_benchmark
  SRCS universal_token_matcher_benchmark.cc
  DEPS nlp_preproc_upp2_universal_token_matcher absl::flat_hash_set absl::strings)
