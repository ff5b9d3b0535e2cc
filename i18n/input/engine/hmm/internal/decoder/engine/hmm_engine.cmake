# The engine: its interface, the engine that owns the decoding pipeline and
# keeps it supplied with settings and models, its input editing and its
# read-out. It links the token decoders whole, since it creates them by name.
tolva_library(NAME i18n_input_engine_hmm_internal_decoder_hmm_engine
  SRCS hmm_engine.cc hmm_engine_input.cc hmm_engine_read_out.cc
  HDRS hmm_engine_interface.h hmm_engine.h
  DEPS i18n_input_engine_hmm_internal_decoder_input
       i18n_input_engine_hmm_internal_edges_token_records
       i18n_input_engine_hmm_internal_decoder_token_decoder_base
       i18n_input_engine_hmm_internal_decoder_token_candidate_list
       i18n_input_engine_hmm_internal_decoder_token_decoders
       i18n_input_engine_hmm_internal_decoder_token_builder
       i18n_input_engine_hmm_internal_decoder_decoding_state
       i18n_input_engine_hmm_internal_decoder_state_decoder
       i18n_input_engine_hmm_internal_decoder_state_selection_manager
       i18n_input_engine_hmm_internal_decoder_state_compatible_filter
       i18n_input_engine_hmm_internal_decoder_segment
       i18n_input_engine_hmm_internal_decoder_candidate
       i18n_input_engine_hmm_internal_decoder_candidate_list
       i18n_input_engine_hmm_internal_decoder_composition_manager
       i18n_input_engine_hmm_internal_decoder_prediction_candidate_list
       i18n_input_engine_hmm_internal_decoder_sensitive_word_filter
       i18n_input_engine_hmm_internal_decoder_viterbi_decoder
       i18n_input_engine_hmm_internal_decoder_touch_spatial_decoder
       i18n_input_engine_hmm_internal_storage_bloom_filter_blacklist
       i18n_input_engine_hmm_internal_storage_data_manager
       i18n_input_engine_hmm_internal_storage_setting_manager
       i18n_input_engine_hmm_internal_storage_setting_client
       i18n_input_engine_hmm_internal_storage_tagged_refcounted_ptr
       i18n_input_engine_hmm_internal_storage_token_dictionary_manager
       i18n_input_engine_hmm_internal_storage_token_expander_manager
       i18n_input_engine_hmm_internal_storage_generation_model
       i18n_input_engine_hmm_internal_storage_lstm_model
       i18n_input_engine_hmm_internal_storage_annotation_dictionary
       i18n_input_engine_hmm_internal_storage_language_model_reader_base
       i18n_input_engine_hmm_internal_storage_polyphone_word_dictionary_interface
       i18n_input_engine_hmm_internal_storage_korean_pronunciation_generator
       i18n_input_engine_hmm_internal_storage_string_utils
       i18n_input_engine_hmm_lib_lattice i18n_input_engine_hmm_lib_lattice_best_path_recorder
       i18n_input_schemas_proto util_registration absl::status absl::statusor absl::strings
       compat_absl_log)
tolva_test(NAME i18n_input_engine_hmm_internal_decoder_hmm_engine_test
  SRCS hmm_engine_test.cc
  DEPS i18n_input_engine_hmm_internal_decoder_hmm_engine
       i18n_input_engine_hmm_internal_decoder_hmm_engine_factory
       i18n_input_engine_hmm_internal_storage_array_bigram_model_reader
       i18n_input_engine_hmm_internal_storage_annotation_dictionary
       i18n_input_engine_hmm_internal_storage_base_polyphone_word_dictionary
       i18n_input_engine_hmm_internal_storage_word_id_table
       testing_array_bigram_model_writer testing_annotation_dictionary_writer
       testing_polyphone_word_dictionary_writer testing_small_engine_data_writer
       testing_scratch_dir
       testing_memory_chunk_bytes testing_log_capture i18n_input_schemas_proto
       i18n_input_engine_hmm_internal_decoder_prediction_testing
       i18n_input_engine_hmm_internal_storage_static_dictionary
       testing_token_trie_writer testing_word_dictionary_images)
