# The unknown-word state decoder, and the Viterbi search that glues
# skippable states to the states after them.
tolva_library(NAME i18n_input_engine_hmm_internal_decoder_unknown_state
  SRCS unknown_state_decoder.cc skippable_viterbi_decoder.cc
  HDRS unknown_state_decoder.h skippable_viterbi_decoder.h
  DEPS i18n_input_engine_hmm_internal_decoder_decoding_state
       i18n_input_engine_hmm_internal_decoder_token_builder
       i18n_input_engine_hmm_internal_decoder_token_decoder_base
       i18n_input_engine_hmm_internal_edges_token_records
       i18n_input_engine_hmm_lib_lattice i18n_input_engine_hmm_lib_lattice_best_path_recorder
       i18n_input_engine_hmm_public_token_utils i18n_input_engine_lib_viterbi
       i18n_input_schemas_proto)
tolva_test(NAME i18n_input_engine_hmm_internal_decoder_unknown_state_test
  SRCS unknown_state_decoder_test.cc skippable_viterbi_decoder_test.cc
  DEPS i18n_input_engine_hmm_internal_decoder_unknown_state)
