# The breadth-first dictionary state decoder with its path arbiters and
# pruners.
tolva_library(NAME i18n_input_engine_hmm_internal_decoder_bfs_dictionary_state_decoder
  SRCS bfs_path_arbiters.cc bfs_dictionary_state_decoder.cc
  HDRS bfs_path_arbiters.h bfs_dictionary_state_decoder.h
  DEPS i18n_input_engine_hmm_internal_decoder_bfs_token_path
       i18n_input_engine_hmm_internal_decoder_decoding_state
       i18n_input_engine_hmm_internal_decoder_state_selection_manager
       i18n_input_engine_hmm_internal_decoder_token_decoder_base
       i18n_input_engine_hmm_internal_edges_token_records
       i18n_input_engine_hmm_public_generation_model_interface
       i18n_input_engine_hmm_public_token_utils i18n_input_engine_hmm_lib_lattice
       i18n_input_engine_hmm_lib_lattice_best_path_recorder i18n_input_engine_lib_top_n_vector
       i18n_input_schemas_proto absl::strings compat_absl_log)
tolva_test(NAME i18n_input_engine_hmm_internal_decoder_bfs_dictionary_state_decoder_test
  SRCS bfs_dictionary_state_decoder_test.cc
  DEPS i18n_input_engine_hmm_internal_decoder_bfs_dictionary_state_decoder
       i18n_input_engine_hmm_internal_storage_generation_model
       i18n_input_engine_hmm_internal_storage_setting_manager testing_word_dictionary_images
       testing_memory_chunk_bytes testing_log_capture i18n_input_schemas_proto)
