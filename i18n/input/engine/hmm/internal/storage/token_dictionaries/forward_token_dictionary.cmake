# The scored forward token dictionary with its lexicon view. ALWAYSLINK: it
# registers in the data-model registry.
tolva_library(NAME i18n_input_engine_hmm_internal_storage_forward_token_dictionary
  SRCS forward_token_dictionary.cc
  HDRS forward_token_dictionary.h
  DEPS i18n_input_engine_hmm_internal_storage_token_dictionaries
       i18n_input_engine_hmm_internal_storage_token_encodings
       i18n_input_engine_hmm_internal_storage_quantizer
       i18n_input_engine_hmm_internal_storage_data_manager
       i18n_input_engine_hmm_internal_storage_trie
       i18n_input_engine_hmm_internal_storage_string_utils
       i18n_input_engine_lib_storage_utils i18n_input_schemas_proto
       absl::status absl::statusor absl::strings compat_absl_log
  ALWAYSLINK)
tolva_test(NAME i18n_input_engine_hmm_internal_storage_forward_token_dictionary_test
  SRCS forward_token_dictionary_test.cc
  DEPS i18n_input_engine_hmm_internal_storage_forward_token_dictionary
       testing_forward_token_dictionary_writer testing_log_capture testing_memory_chunk_bytes testing_token_trie_writer
       i18n_input_schemas_proto)
