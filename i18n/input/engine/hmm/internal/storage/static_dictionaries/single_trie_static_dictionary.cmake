# The single-trie static dictionary, its encoded form and its builder.
# ALWAYSLINK: they register in the data-model and dictionary-builder
# registries.
tolva_library(NAME i18n_input_engine_hmm_internal_storage_single_trie_static_dictionary
  SRCS single_trie_static_dictionary.cc encoded_single_trie_static_dictionary.cc
       single_trie_static_dictionary_builder.cc
  HDRS single_trie_static_dictionary.h encoded_single_trie_static_dictionary.h
       single_trie_static_dictionary_builder.h
  DEPS i18n_input_engine_hmm_public_dictionary_interface
       i18n_input_engine_hmm_internal_storage_static_dictionary
       i18n_input_engine_hmm_internal_storage_trie
       i18n_input_engine_hmm_internal_storage_trie_builder
       i18n_input_engine_hmm_internal_storage_quantizer
       i18n_input_engine_hmm_internal_storage_data_manager
       i18n_input_engine_hmm_lib_lattice_best_path_recorder i18n_input_engine_lib_storage_utils
       i18n_input_engine_lib_bit_vector absl::flat_hash_map absl::flat_hash_set absl::status
       absl::statusor absl::strings compat_absl_log
  ALWAYSLINK)
tolva_test(NAME i18n_input_engine_hmm_internal_storage_single_trie_static_dictionary_test
  SRCS single_trie_static_dictionary_test.cc
  DEPS i18n_input_engine_hmm_internal_storage_single_trie_static_dictionary
       i18n_input_engine_hmm_internal_storage_token_encodings testing_log_capture
       testing_memory_chunk_bytes testing_token_trie_writer i18n_input_schemas_proto)
if(TOLVA_BENCHMARKS)
  # Baseline: the two-trie static dictionary over the same entries.
  tolva_benchmark(NAME i18n_input_engine_hmm_internal_storage_single_trie_static_dictionary_benchmark
    SRCS single_trie_static_dictionary_benchmark.cc
    DEPS i18n_input_engine_hmm_internal_storage_single_trie_static_dictionary)
endif()
