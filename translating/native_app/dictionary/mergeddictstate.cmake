# The dictionary state of one loaded direction: segment roles, cross-check,
# model checks, prefix loader and the set-up of the pair's engines. A target
# of its own: its engines (and the components they register) stay out of
# what the folder's format library brings to its users, testing/ among them.
# It links the romanizer kinds the front end builds: FST, ICU, Kenro and HMM.
tolva_library(NAME translating_native_app_dictionary_state OWN_TARGET
  SRCS mergeddictstate.cc
  HDRS mergeddictstate.h
  DEPS translating_native_app_dictionary_package translating_native_app_dictionary_format
       i18n_cjk_c2c i18n_languages_language_proto nlp_parlux_decoder_decoder_options
       nlp_parlux_nmt_decoder_options_proto absl::status absl::statusor absl::strings
  PRIVATE_DEPS compat_absl_log compat_sentencepiece_vocabulary_entry util_path i18n_languages_language_utils
       nlp_morphology_compound_splitting_proto nlp_preproc_internal_preproc_decompounder
       nlp_preproc_word_reordering_preproc_word_reorderer
       nlp_preproc_word_reordering_mobile_sort_reordering
       nlp_parlux_decoder_parlux_decoder nlp_parlux_language_helpers
       nlp_parlux_nmt_decoder_offline_batch_decoder nlp_parlux_nmt_decoder_offline_decoder_specs
       nlp_pomar_components_common_mobile_file_utils nlp_preproc_internal_extended_preprocessor
       nlp_preproc_internal_preproc_universal_preprocessing nlp_preproc_internal_preproc_b2a
       nlp_preproc_internal_preproc_lowercaser nlp_preproc_internal_preproc_add_period
       nlp_preproc_internal_preproc_word_piece_model_mobile
       nlp_prodlm_offline_lm_approx_map nlp_quend_translit_api_translit_model_factory
       nlp_quend_translit_api_fst_translit_model nlp_quend_translit_api_icu_translit_model
       nlp_quend_translit_api_kenro_translit_model nlp_quend_translit_api_hmm_translit_model
       strings_encodings translating_offline_dictionary mobstore_model_files
       translating_offline_mobstore_file_handle translating_offline_prepostprocessor_spec_proto
       translating_offline_rapid_response_fallback_to_pb
       translating_offline_rapid_response_nmt_rapid_response
       translating_offline_rapid_response_stt_rapid_response
       translating_offline_translator_api_translator
       translating_offline_translator_vnmtv2_tflite_driver_register util_status_builder
       vantor_device_mt_embedded_translation_model_spec_proto)
tolva_test(NAME translating_native_app_dictionary_state_test
  SRCS mergeddictstate_test.cc
  DEPS translating_native_app_dictionary_state testing_merged_dict_writer testing_log_capture
       testing_scratch_dir nlp_parlux_decoder_parlux_decoder nlp_prodlm_offline_lm_approx_map
       testing_lm_segment_writer nlp_prodlm_prodlm_metadata_proto
       translating_offline_dictionary translating_offline_translator_api_translator
       testing_tiny_translator_package nlp_parlux_decoder_options_proto
       nlp_word_piece_word_piece_testing testing_compound_vocabulary_writer
       testing_sort_reordering_model nlp_preproc_internal_preproc_utilities
       nlp_quend_translit_api_translit_model
       nlp_preproc_internal_extended_preprocessor)
