# The phrase-based decoder over those options, and its phrase-table types.
# It registers the dictionary features as it loads, so it is linked whole.
tolva_library(NAME nlp_parlux_decoder_parlux_decoder
  SRCS parlux_decoder.cc
  HDRS parlux_decoder.h
  DEPS nlp_parlux_decoder_decoder_options nlp_parlux_decoder_offline_decoder_base absl::status
       absl::statusor absl::strings nlp_kestrin_base_hybrid_vector nlp_kestrin_mt_ff_spec_proto
  PRIVATE_DEPS nlp_kestrin_mobile_offline_feature_functions nlp_kestrin_mt_feature_function nlp_kestrin_mt_decoder nlp_kestrin_mt_decoder_spec_proto nlp_kestrin_mt_ff_spec_extensions_proto
               nlp_kestrin_mt_chart nlp_kestrin_mt_phrase_tablet nlp_kestrin_nlp_config
               nlp_common_word_id_map nlp_pomar_components_common_mobile_file_utils
               nlp_preproc_internal_preproc_utilities nlp_prodlm_offline_lm_approx_map
               compat_absl_log util_status_builder util_utf8_code_points ICU::uc
  ALWAYSLINK)

tolva_test(NAME nlp_parlux_decoder_parlux_decoder_test
  SRCS parlux_decoder_test.cc
  DEPS nlp_parlux_decoder_parlux_decoder nlp_parlux_decoder_options_proto testing_live_test_lm
       testing_lm_segment_writer nlp_prodlm_offline_lm_approx_map
       nlp_prodlm_prodlm_metadata_proto)
tolva_benchmark(NAME nlp_parlux_decoder_parlux_decoder_benchmark
  SRCS parlux_decoder_benchmark.cc
  DEPS nlp_parlux_decoder_parlux_decoder nlp_parlux_decoder_options_proto testing_live_test_lm)
