# The least-initial and least-unknown token edge filters with their
# tokenize advisors. ALWAYSLINK: they register in the token edge filter
# registry, where the decoder base asks for them by name.
tolva_library(NAME i18n_input_engine_hmm_internal_decoder_token_filters
  SRCS tokenize_advisor.cc least_token_filters.cc
  HDRS tokenize_advisor.h least_token_filters.h
  DEPS i18n_input_engine_hmm_internal_decoder_token_decoder_base
       i18n_input_engine_hmm_internal_edges_token_records i18n_input_engine_hmm_lib_lattice
       i18n_input_engine_hmm_public_token_utils i18n_input_schemas_proto util_registration
       compat_absl_log
  ALWAYSLINK)
# The depth-first and breadth-first token decoders. ALWAYSLINK: they
# register in the token decoder registry and are created by name.
tolva_library(NAME i18n_input_engine_hmm_internal_decoder_token_decoders
  SRCS token_decoder_steps.cc token_decoder.cc bfs_token_decoder.cc
  HDRS token_decoder_steps.h token_decoder.h bfs_token_decoder.h
  DEPS i18n_input_engine_hmm_internal_decoder_token_decoder_base
       i18n_input_engine_hmm_internal_decoder_token_filters
       i18n_input_engine_hmm_internal_decoder_input
       i18n_input_engine_hmm_internal_edges_token_records
       i18n_input_engine_hmm_internal_storage_string_utils
       i18n_input_engine_hmm_internal_storage_trie i18n_input_engine_hmm_lib_lattice
       i18n_input_engine_hmm_public_token_dictionary_interface
       i18n_input_engine_hmm_public_token_utils i18n_input_schemas_proto util_registration
       absl::strings compat_absl_log
  ALWAYSLINK)
tolva_test(NAME i18n_input_engine_hmm_internal_decoder_token_decoders_test
  SRCS least_token_filters_test.cc token_decoders_test.cc
  DEPS i18n_input_engine_hmm_internal_decoder_token_decoders
       i18n_input_engine_hmm_internal_decoder_token_filters
       i18n_input_engine_hmm_internal_storage_token_dictionary_manager
       i18n_input_engine_hmm_internal_storage_token_dictionaries
       i18n_input_engine_hmm_internal_storage_forward_token_dictionary
       i18n_input_engine_hmm_internal_storage_data_manager
       i18n_input_engine_hmm_internal_storage_setting_manager
       testing_token_dictionary_images testing_scratch_dir testing_log_capture
       i18n_input_schemas_proto)
# DecodeFrom of both decoders over generated input on a 20k-token
# dictionary, beside the dictionary's own iterators over the same input.
tolva_benchmark(NAME i18n_input_engine_hmm_internal_decoder_token_decoders_benchmark
  SRCS token_decoders_benchmark.cc
  DEPS i18n_input_engine_hmm_internal_decoder_token_decoders
       i18n_input_engine_hmm_internal_storage_token_dictionary_manager
       i18n_input_engine_hmm_internal_storage_token_dictionaries
       i18n_input_engine_hmm_internal_storage_forward_token_dictionary
       i18n_input_engine_hmm_internal_storage_data_manager
       i18n_input_engine_hmm_internal_storage_setting_manager
       testing_token_dictionary_images testing_scratch_dir i18n_input_schemas_proto)
