# The confident state decoder: one state per vertex for the best path of
# confident token edges.
tolva_library(NAME i18n_input_engine_hmm_internal_decoder_confident_state
  SRCS confident_state_decoder.cc
  HDRS confident_state_decoder.h
  DEPS i18n_input_engine_hmm_internal_decoder_bfs_token_path
       i18n_input_engine_hmm_internal_decoder_decoding_state
       i18n_input_engine_hmm_internal_decoder_token_builder
       i18n_input_engine_hmm_internal_decoder_token_decoder_base
       i18n_input_engine_hmm_internal_edges_token_records
       i18n_input_engine_hmm_public_generation_model_interface
       i18n_input_engine_hmm_public_token_utils
       i18n_input_engine_hmm_lib_lattice i18n_input_engine_hmm_lib_lattice_best_path_recorder
       i18n_input_schemas_proto compat_absl_log)
tolva_test(NAME i18n_input_engine_hmm_internal_decoder_confident_state_test
  SRCS confident_state_decoder_test.cc
  DEPS i18n_input_engine_hmm_internal_decoder_confident_state
       i18n_input_engine_hmm_internal_decoder_token_path_state_testing testing_log_capture
       i18n_input_schemas_proto)
