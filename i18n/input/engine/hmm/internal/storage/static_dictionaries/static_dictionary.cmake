# The static two-trie dictionary and its builder, with the builder steps
# and the key and value iterators that the static dictionaries share.
# ALWAYSLINK: they register in the data-model and dictionary-builder
# registries.
tolva_library(NAME i18n_input_engine_hmm_internal_storage_static_dictionary
  SRCS static_dictionary.cc static_dictionary_builder.cc dictionary_builder_helpers.cc
  HDRS static_dictionary.h static_dictionary_builder.h dictionary_builder_helpers.h
       static_dictionary_meta_fields.h trie_static_dictionary.h trie_forwarding_bfs_iterator.h
       key_list_iterators.h
       value_trie_iterators.h
  DEPS i18n_input_engine_hmm_public_dictionary_interface
       i18n_input_engine_hmm_internal_storage_trie
       i18n_input_engine_hmm_internal_storage_trie_builder
       i18n_input_engine_hmm_lib_lattice_best_path_recorder i18n_input_engine_lib_storage_utils
       util_hash absl::status absl::statusor absl::strings compat_absl_log
  ALWAYSLINK)
tolva_test(NAME i18n_input_engine_hmm_internal_storage_static_dictionary_test
  SRCS dictionary_interface_test.cc static_dictionary_test.cc
  DEPS i18n_input_engine_hmm_internal_storage_static_dictionary
       i18n_input_engine_hmm_internal_storage_data_manager testing_log_capture
       testing_memory_chunk_bytes testing_token_trie_writer i18n_input_schemas_proto)
