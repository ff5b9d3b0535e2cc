# The composition over the whole input and the token candidate score that
# puts its tokens first.
tolva_library(NAME i18n_input_engine_hmm_internal_decoder_composition_manager
  SRCS composition_manager.cc
  HDRS composition_manager.h
  DEPS i18n_input_engine_hmm_internal_decoder_candidate
       i18n_input_engine_hmm_internal_decoder_segment
       i18n_input_engine_hmm_internal_decoder_state_selection_manager
       i18n_input_engine_hmm_internal_decoder_viterbi_decoder
       i18n_input_engine_hmm_internal_decoder_token_decoder_base
       i18n_input_engine_hmm_internal_edges_token_records
       i18n_input_engine_hmm_internal_decoder_decoding_state i18n_input_engine_hmm_lib_lattice)
tolva_test(NAME i18n_input_engine_hmm_internal_decoder_composition_manager_test
  SRCS composition_manager_test.cc
  DEPS i18n_input_engine_hmm_internal_decoder_composition_manager
       i18n_input_engine_hmm_internal_decoder_decoder_lattices_testing
       i18n_input_engine_hmm_internal_decoder_state_selection_testing
       i18n_input_engine_hmm_internal_decoder_candidate_list_testing i18n_input_schemas_proto)
# The lattices of one input with the builders over them.
tolva_library(NAME i18n_input_engine_hmm_internal_decoder_decoder_lattices_testing
  HDRS decoder_lattices_testing.h
  DEPS i18n_input_engine_hmm_internal_decoder_bucket_path_testing
       i18n_input_engine_hmm_internal_decoder_segment
       i18n_input_engine_hmm_internal_decoder_token_builder
       i18n_input_engine_hmm_internal_decoder_token_decoder_base
       i18n_input_engine_hmm_internal_edges_token_records
       i18n_input_engine_hmm_internal_decoder_state_selection_manager
       i18n_input_engine_hmm_internal_decoder_decoding_state)
