# The dictionary and transliteration-dictionary state decoders: token paths
# looked up in the generation model become decoding states.
tolva_library(NAME i18n_input_engine_hmm_internal_decoder_dictionary_state_decoder
  SRCS dictionary_state_decoder.cc
  HDRS dictionary_state_decoder.h
  DEPS i18n_input_engine_hmm_internal_decoder_decoding_state
       i18n_input_engine_hmm_internal_decoder_input
       i18n_input_engine_hmm_internal_decoder_token_decoder_base
       i18n_input_engine_hmm_internal_edges_token_records
       i18n_input_engine_hmm_public_generation_model_interface
       i18n_input_engine_hmm_public_token_utils
       i18n_input_engine_hmm_lib_lattice i18n_input_engine_hmm_lib_lattice_best_path_recorder
       i18n_input_schemas_proto absl::strings)
# The fixture of the token-path state decoder tests.
tolva_library(NAME i18n_input_engine_hmm_internal_decoder_token_path_state_testing
  HDRS token_path_state_testing.h
  DEPS i18n_input_engine_hmm_internal_decoder_decoding_state
       i18n_input_engine_hmm_internal_decoder_token_decoder_base
       i18n_input_engine_hmm_internal_edges_token_records
       i18n_input_engine_hmm_internal_storage_generation_model
       i18n_input_engine_hmm_internal_storage_data_manager
       i18n_input_engine_hmm_internal_storage_setting_manager
       i18n_input_engine_hmm_lib_lattice i18n_input_engine_hmm_lib_lattice_best_path_recorder
       testing_word_dictionary_images testing_memory_chunk_bytes i18n_input_schemas_proto
       GTest::gtest absl::strings)
tolva_test(NAME i18n_input_engine_hmm_internal_decoder_dictionary_state_decoder_test
  SRCS dictionary_state_decoder_test.cc
  DEPS i18n_input_engine_hmm_internal_decoder_dictionary_state_decoder
       i18n_input_engine_hmm_internal_decoder_token_path_state_testing i18n_input_schemas_proto)
# DecodeVertexPreViterbi per vertex over a 32-vertex token lattice and a
# generated 20k-entry dictionary: the depth-first and breadth-first
# dictionary decoders beside the bare backward look-up.
tolva_benchmark(NAME i18n_input_engine_hmm_internal_decoder_state_decoders_benchmark
  SRCS state_decoders_benchmark.cc
  DEPS i18n_input_engine_hmm_internal_decoder_dictionary_state_decoder
       i18n_input_engine_hmm_internal_decoder_bfs_dictionary_state_decoder
       i18n_input_engine_hmm_internal_decoder_state_selection_manager
       i18n_input_engine_hmm_internal_storage_generation_model
       i18n_input_engine_hmm_internal_storage_data_manager
       i18n_input_engine_hmm_internal_storage_setting_manager
       testing_word_dictionary_images testing_memory_chunk_bytes
       i18n_input_schemas_proto)
