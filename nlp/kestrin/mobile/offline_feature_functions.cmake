# The offline features, registered with the feature registry as the library
# loads, so it is linked whole.
tolva_library(NAME nlp_kestrin_mobile_offline_feature_functions
  SRCS offline_feature_functions.cc
  HDRS offline_feature_functions.h
  DEPS nlp_kestrin_mt_feature_function nlp_common_word_id_map
       nlp_prodlm_offline_lm_approx_map i18n_languages_language_proto
       absl::flat_hash_map absl::node_hash_map absl::status
  PRIVATE_DEPS nlp_kestrin_mt_ff_spec_extensions_proto nlp_kestrin_nlp_config
               i18n_languages_language_utils nlp_pomar_components_common_mobile_file_utils
               absl::hash absl::strings compat_absl_log
  ALWAYSLINK)
tolva_test(NAME nlp_kestrin_mobile_offline_feature_functions_test
  SRCS offline_feature_functions_test.cc
  DEPS nlp_kestrin_mobile_offline_feature_functions nlp_kestrin_mt_chart
       nlp_kestrin_mt_ff_spec_extensions_proto testing_live_test_lm testing_phrase_tablet_builder
       absl::strings)
# The search with the offline features, and the features' registrations.
tolva_test(NAME nlp_kestrin_mobile_offline_decoder_test
  SRCS offline_decoder_test.cc
  DEPS nlp_kestrin_mt_decoder nlp_kestrin_mobile_offline_feature_functions
       nlp_parlux_decoder_parlux_decoder nlp_kestrin_mt_ff_spec_extensions_proto
       testing_live_test_lm testing_phrase_tablet_builder)
tolva_benchmark(NAME nlp_kestrin_mobile_offline_decoder_benchmark
  SRCS offline_decoder_benchmark.cc
  DEPS nlp_kestrin_mt_decoder nlp_kestrin_mobile_offline_feature_functions
       nlp_parlux_decoder_parlux_decoder nlp_kestrin_mt_ff_spec_extensions_proto
       testing_live_test_lm testing_phrase_tablet_builder)
