# The trie, Korean, direct and simple-mapping token dictionaries and the
# parts they share. ALWAYSLINK: they register in the data-model registry.
tolva_library(NAME i18n_input_engine_hmm_internal_storage_token_dictionaries
  SRCS token_dictionary_parts.cc token_dictionary.cc korean_token_dictionary.cc
       direct_token_dictionary.cc simple_mapping_token_dictionary.cc
  HDRS token_dictionary_parts.h token_dictionary.h korean_token_dictionary.h
       direct_token_dictionary.h simple_mapping_token_dictionary.h
  DEPS i18n_input_engine_hmm_public_token_dictionary_interface
       i18n_input_engine_hmm_public_token_value i18n_input_engine_hmm_public_token_utils
       i18n_input_engine_hmm_internal_storage_trie
       i18n_input_engine_hmm_internal_storage_string_utils i18n_input_engine_lib_storage_utils
       i18n_input_engine_hmm_internal_storage_korean_token_data
       util_coding absl::flat_hash_map absl::status absl::statusor absl::strings compat_absl_log
  ALWAYSLINK)
tolva_test(NAME i18n_input_engine_hmm_internal_storage_token_dictionaries_test
  SRCS token_dictionary_test.cc korean_token_dictionary_test.cc
       direct_token_dictionary_test.cc simple_mapping_token_dictionary_test.cc
  DEPS i18n_input_engine_hmm_internal_storage_token_dictionaries
       i18n_input_engine_hmm_internal_storage_token_encodings
       i18n_input_engine_hmm_internal_storage_data_manager testing_token_trie_writer
       testing_log_capture testing_memory_chunk_bytes i18n_input_schemas_proto)
