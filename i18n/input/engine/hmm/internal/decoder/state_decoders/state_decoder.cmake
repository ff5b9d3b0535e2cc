# The state decoder framework: the state lattice with its token paths, and
# the state decoders the decoder setting lists, run around each Viterbi
# pass.
tolva_library(NAME i18n_input_engine_hmm_internal_decoder_state_decoder
  SRCS state_decoder.cc
  HDRS state_decoder.h
  DEPS i18n_input_engine_hmm_internal_decoder_auto_completion_state
       i18n_input_engine_hmm_internal_decoder_bfs_dictionary_state_decoder
       i18n_input_engine_hmm_internal_decoder_confident_state
       i18n_input_engine_hmm_internal_decoder_decoding_state
       i18n_input_engine_hmm_internal_decoder_dictionary_state_decoder
       i18n_input_engine_hmm_internal_decoder_unknown_state
       i18n_input_engine_hmm_internal_decoder_input
       i18n_input_engine_hmm_internal_edges_token_records
       i18n_input_engine_hmm_internal_decoder_token_decoder_base
       i18n_input_engine_hmm_lib_lattice i18n_input_engine_hmm_lib_lattice_best_path_recorder
       i18n_input_schemas_proto compat_absl_log)
tolva_test(NAME i18n_input_engine_hmm_internal_decoder_state_decoder_test
  SRCS state_decoder_test.cc
  DEPS i18n_input_engine_hmm_internal_decoder_state_decoder testing_log_capture
       i18n_input_schemas_proto)
