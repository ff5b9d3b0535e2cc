# The candidate records with their state paths, and the segments built from
# decoding states and ranges.
tolva_library(NAME i18n_input_engine_hmm_internal_decoder_candidate
  SRCS candidate.cc
  HDRS candidate.h
  DEPS i18n_input_engine_hmm_internal_decoder_decoding_state i18n_input_engine_hmm_lib_lattice
       i18n_input_schemas_proto)
tolva_library(NAME i18n_input_engine_hmm_internal_decoder_segment
  SRCS segment.cc
  HDRS segment.h
  DEPS i18n_input_engine_hmm_internal_decoder_decoding_state
       i18n_input_engine_hmm_internal_decoder_state_selection_manager
       i18n_input_engine_hmm_internal_decoder_token_builder
       i18n_input_engine_hmm_internal_edges_token_records i18n_input_engine_hmm_lib_lattice
       i18n_input_schemas_proto)
tolva_test(NAME i18n_input_engine_hmm_internal_decoder_candidate_test
  SRCS candidate_test.cc segment_test.cc
  DEPS i18n_input_engine_hmm_internal_decoder_candidate
       i18n_input_engine_hmm_internal_decoder_segment
       i18n_input_engine_hmm_internal_decoder_bucket_path_testing
       i18n_input_engine_hmm_internal_decoder_state_selection_testing
       i18n_input_schemas_proto)
