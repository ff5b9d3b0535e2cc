# The candidate list: collection, de-duplication, ordering and reshaping of
# the conversion candidates of one input range.
tolva_library(NAME i18n_input_engine_hmm_internal_decoder_candidate_list
  SRCS candidate_list.cc candidate_list_post_processing.cc candidate_score_comparator.cc
  HDRS candidate_list.h candidate_score_comparator.h
  DEPS i18n_input_engine_hmm_internal_decoder_candidate
       i18n_input_engine_hmm_internal_decoder_segment
       i18n_input_engine_hmm_internal_decoder_decoding_state
       i18n_input_engine_hmm_internal_decoder_state_compatible_filter
       i18n_input_engine_hmm_internal_decoder_token_builder
       i18n_input_engine_hmm_internal_edges_token_records
       i18n_input_engine_hmm_internal_decoder_viterbi_decoder
       i18n_input_engine_hmm_internal_storage_annotation_dictionary
       i18n_input_engine_hmm_internal_storage_lstm_model
       i18n_input_engine_hmm_internal_storage_string_utils
       i18n_input_engine_hmm_public_data_model_interface
       i18n_input_engine_hmm_public_dictionary_interface
       i18n_input_engine_hmm_public_generation_model_interface
       i18n_input_engine_hmm_public_token_value
       i18n_input_engine_hmm_lib_lattice i18n_input_engine_hmm_lib_lattice_best_path_recorder
       i18n_input_schemas_proto util_hash_crc util_utf8_lead_byte absl::flat_hash_map
       absl::flat_hash_set absl::function_ref absl::str_format absl::strings compat_absl_log)
# The fixture of the candidate-list tests and benchmark.
tolva_library(NAME i18n_input_engine_hmm_internal_decoder_candidate_list_testing
  HDRS candidate_list_testing.h
  DEPS i18n_input_engine_hmm_internal_decoder_candidate_list
       i18n_input_engine_hmm_internal_decoder_bucket_path_testing
       i18n_input_engine_hmm_internal_decoder_decoder_lattices_testing
       i18n_input_engine_hmm_internal_decoder_state_selection_testing
       i18n_input_engine_hmm_internal_decoder_state_compatible_filter
       i18n_input_engine_hmm_internal_decoder_state_selection_manager
       i18n_input_engine_hmm_internal_decoder_token_builder GTest::gtest)
tolva_test(NAME i18n_input_engine_hmm_internal_decoder_candidate_list_test
  SRCS candidate_list_test.cc candidate_score_comparator_test.cc
  DEPS i18n_input_engine_hmm_internal_decoder_candidate_list
       i18n_input_engine_hmm_internal_decoder_candidate_list_testing testing_log_capture
       i18n_input_schemas_proto absl::str_format)
# FillCandidateList over a 20-vertex state lattice of 32 states per vertex
# and 5 Viterbi paths, beside a stable sort of its candidates by score.
tolva_benchmark(NAME i18n_input_engine_hmm_internal_decoder_candidate_list_benchmark
  SRCS candidate_list_benchmark.cc
  DEPS i18n_input_engine_hmm_internal_decoder_candidate_list
       i18n_input_engine_hmm_internal_decoder_candidate_list_testing
       i18n_input_schemas_proto compat_absl_log)
