# Translation over a loaded direction: request and batch forms, sentence
# routing, the phrase-based, legacy neural and offline-translator paths,
# lexicon and transliteration.
tolva_library(NAME translating_native_app_dictionary_trans OWN_TARGET
  SRCS mergeddicttrans.cc
  HDRS mergeddicttrans.h
  DEPS translating_native_app_dictionary_format
       translating_native_app_dictionary_decoder_worker_option
       nlp_parlux_decoder_parlux_decoder schemas_offline_service_proto
       i18n_languages_language_proto absl::span absl::status absl::statusor
       absl::strings
  PRIVATE_DEPS translating_native_app_dictionary_state translating_native_app_dictionary_lookup
       translating_native_app_dictionary_invisible_marks translating_native_app_dictionary_text_layout
       translating_native_app_dictionary_encoding translating_native_app_dictionary_lexicon_category
       i18n_cjk_c2c nlp_nmt_data_language_codes nlp_parlux_decoder_offline_decoder_base
       nlp_parlux_language_helpers nlp_parlux_nmt_decoder_offline_batch_decoder
       nlp_quend_translit_api_translit_model_factory thread_thread_pool
       nlp_parlux_decode_out translating_offline_dictionary
       translating_offline_prepostprocessor_sign_parting
       translating_offline_rapid_response_fallback_to_pb
       translating_offline_rapid_response_nmt_rapid_response
       translating_offline_rapid_response_stt_rapid_response
       translating_offline_translator_api_translator util_status_builder
       translating_offline_translator_base_translation_result util_utf8_unilib util_utf8_normalize
       absl::synchronization compat_absl_log ICU::uc)
tolva_test(NAME translating_native_app_dictionary_trans_test
  SRCS mergeddicttrans_test.cc
  DEPS translating_native_app_dictionary_trans translating_native_app_dictionary_state
       translating_native_app_dictionary_format testing_merged_dict_writer testing_log_capture
       testing_scratch_dir testing_tiny_translator_package testing_nmt_graph_writer
       nlp_parlux_nmt_decoder_offline_batch_decoder nlp_parlux_nmt_decoder_offline_decoder_specs thread_thread_pool i18n_cjk_c2c
       nlp_parlux_decoder_parlux_decoder nlp_preproc_internal_extended_preprocessor
       translating_offline_rapid_response_fallback_to_pb
       translating_offline_rapid_response_stt_rapid_response
       translating_offline_rapid_response_rules_proto
       translating_offline_translator_api_translator compat_absl_log absl::strings)
