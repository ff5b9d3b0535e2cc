# The universal preprocessor engine: character normalisation with offsets
# back to the input, pre-splitting, fixed tokens and the rule components'
# chain; whole-text normalisation.
tolva_library(NAME nlp_preproc_upp2_universal_preprocessor2
  SRCS universal_preprocessor2.cc
  HDRS universal_preprocessor2.h
  DEPS nlp_preproc_internal_preproc_segment nlp_preproc_upp2_universal_token_matcher
       nlp_preproc_upp2_upp2_script i18n_languages_language_proto absl::base absl::flat_hash_map
       absl::status absl::statusor absl::strings
  PRIVATE_DEPS nlp_preproc_upp2_universal_preproc_component
               nlp_preproc_upp2_universal_preproc_rules nlp_preproc_upp2_universal_preproc_segment
               nlp_preproc_upp2_upp2_utilities nlp_components_component_utilities
               nlp_components_component_spec
               nlp_preproc_internal_malayalam_normalization i18n_utf8_encodingutils
               i18n_utf8_letter util_utf8_unicodeprops util_utf8_unilib util_utf8_normalize
               util_utf8_grapheme_clusters
               base_commandlineflags absl::flags absl::synchronization PkgConfig::RE2
               compat_absl_log)

tolva_test(NAME nlp_preproc_upp2_universal_preprocessor2_test
  SRCS universal_preprocessor2_test.cc
  DEPS nlp_preproc_upp2_universal_preprocessor2 nlp_preproc_upp2_universal_preproc_component
       base_commandlineflags util_utf8_offsetmap util_utf8_grapheme_clusters testing_log_capture
       absl::strings)


tolva_benchmark(NAME nlp_preproc_upp2_universal_preprocessor2_benchmark
  SRCS universal_preprocessor2_benchmark.cc
  DEPS nlp_preproc_upp2_universal_preprocessor2 ICU::uc)
