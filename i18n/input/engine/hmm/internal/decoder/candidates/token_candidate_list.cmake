# The token candidate list: the distinct readings of the token that starts at
# one input vertex, best first.
tolva_library(NAME i18n_input_engine_hmm_internal_decoder_token_candidate_list
  SRCS token_candidate_list.cc
  HDRS token_candidate_list.h
  DEPS i18n_input_engine_hmm_internal_decoder_input
       i18n_input_engine_hmm_internal_edges_token_records
       i18n_input_engine_hmm_internal_decoder_token_decoder_base
       i18n_input_engine_hmm_lib_lattice i18n_input_engine_hmm_lib_lattice_best_path_recorder
       i18n_input_engine_hmm_public_token_value absl::flat_hash_map)
tolva_test(NAME i18n_input_engine_hmm_internal_decoder_token_candidate_list_test
  SRCS token_candidate_list_test.cc
  DEPS i18n_input_engine_hmm_internal_decoder_token_candidate_list
       i18n_input_engine_hmm_internal_decoder_decoder_lattices_testing)
