# The token encodings by Unicode block. ALWAYSLINK: they only register
# themselves in the token-encoding registry.
tolva_library(NAME i18n_input_engine_hmm_internal_storage_token_encodings
  SRCS unicode_block_encoding.cc unicode_block_size256_encoding.cc
  HDRS unicode_block_encoding.h unicode_block_size256_encoding.h
  DEPS i18n_input_engine_hmm_public_token_dictionary_interface
       i18n_input_engine_hmm_internal_storage_string_utils i18n_input_engine_lib_storage_utils
       i18n_input_schemas_proto absl::flat_hash_map absl::strings compat_absl_log
  ALWAYSLINK)
tolva_test(NAME i18n_input_engine_hmm_internal_storage_token_encodings_test
  SRCS unicode_block_encoding_test.cc
  DEPS i18n_input_engine_hmm_internal_storage_token_encodings
       i18n_input_engine_hmm_internal_storage_data_manager testing_token_trie_writer
       testing_log_capture testing_memory_chunk_bytes i18n_input_schemas_proto)
