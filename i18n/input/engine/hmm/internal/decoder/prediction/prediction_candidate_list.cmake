# Next-word prediction: the filter that keeps predictions away from
# blacklisted words, and the list of next words, completions and emoji.
tolva_library(NAME i18n_input_engine_hmm_internal_decoder_sensitive_word_filter
  SRCS sensitive_word_filter.cc
  HDRS sensitive_word_filter.h
  DEPS i18n_input_engine_hmm_internal_decoder_input
       i18n_input_engine_hmm_internal_decoder_decoding_state
       i18n_input_engine_hmm_internal_decoder_viterbi_decoder
       i18n_input_engine_hmm_internal_storage_bloom_filter_blacklist
       i18n_input_engine_hmm_public_generation_model_interface
       i18n_input_engine_hmm_public_dictionary_interface absl::strings)
tolva_library(NAME i18n_input_engine_hmm_internal_decoder_prediction_candidate_list
  SRCS prediction_candidate_list.cc
  HDRS prediction_candidate_list.h
  DEPS i18n_input_engine_hmm_internal_decoder_sensitive_word_filter
       i18n_input_engine_hmm_internal_decoder_input
       i18n_input_engine_hmm_internal_decoder_decoding_state
       i18n_input_engine_hmm_internal_decoder_viterbi_decoder
       i18n_input_engine_hmm_internal_storage_language_model_reader_base
       i18n_input_engine_hmm_internal_storage_lstm_model
       i18n_input_engine_hmm_internal_storage_string_utils
       i18n_input_engine_hmm_public_generation_model_interface
       i18n_input_engine_hmm_public_dictionary_interface
       i18n_input_engine_hmm_lib_lattice i18n_input_engine_hmm_lib_lattice_best_path_recorder
       i18n_input_schemas_proto absl::flat_hash_map absl::str_format absl::strings
       compat_absl_log)
# The fixture of the prediction tests and benchmark.
tolva_library(NAME i18n_input_engine_hmm_internal_decoder_prediction_testing
  HDRS prediction_testing.h
  DEPS i18n_input_engine_hmm_internal_decoder_prediction_candidate_list
       i18n_input_engine_hmm_internal_decoder_candidate_list_testing
       i18n_input_engine_hmm_internal_decoder_state_selection_testing
       i18n_input_engine_hmm_internal_storage_generation_model
       i18n_input_engine_hmm_internal_storage_static_dictionary
       i18n_input_engine_hmm_internal_storage_data_manager
       i18n_input_engine_hmm_internal_storage_setting_manager
       i18n_input_engine_lib_existence_filter testing_word_dictionary_images
       testing_memory_chunk_bytes util_hash i18n_input_schemas_proto GTest::gtest)
tolva_test(NAME i18n_input_engine_hmm_internal_decoder_prediction_candidate_list_test
  SRCS sensitive_word_filter_test.cc prediction_candidate_list_test.cc
  DEPS i18n_input_engine_hmm_internal_decoder_prediction_testing
       i18n_input_engine_hmm_internal_decoder_prediction_candidate_list
       i18n_input_engine_hmm_internal_storage_louds_reverse_ngram_model_reader
       i18n_input_engine_hmm_internal_storage_lstm_model
       i18n_input_engine_hmm_internal_storage_word_id_table
       testing_louds_ngram_model_writer testing_word_dictionary_images testing_memory_chunk_bytes
       testing_token_trie_writer
       i18n_input_schemas_proto)
tolva_benchmark(NAME i18n_input_engine_hmm_internal_decoder_prediction_candidate_list_benchmark
  SRCS prediction_candidate_list_benchmark.cc
  DEPS i18n_input_engine_hmm_internal_decoder_prediction_testing
       i18n_input_engine_hmm_internal_decoder_prediction_candidate_list
       i18n_input_engine_hmm_internal_storage_louds_reverse_ngram_model_reader
       testing_louds_ngram_model_writer testing_word_dictionary_images testing_memory_chunk_bytes
       compat_absl_log)
