# The user-dictionary API of one engine and user: word-level edits of a
# user dictionary under the key generator's keys.
tolva_library(NAME i18n_input_engine_hmm_internal_storage_mutable_dictionary_accessor
  SRCS mutable_dictionary_accessor.cc
  HDRS mutable_dictionary_accessor.h mutable_dictionary_accessor_interface.h
  DEPS i18n_input_engine_hmm_internal_storage_key_generator
       i18n_input_engine_hmm_internal_storage_user_dictionary
       i18n_input_engine_hmm_internal_storage_token_dictionary_manager
       i18n_input_engine_hmm_internal_storage_token_expander_manager
       i18n_input_engine_hmm_internal_storage_token_coding
       i18n_input_engine_hmm_internal_storage_setting_client
       i18n_input_engine_hmm_internal_storage_data_manager
       i18n_input_engine_hmm_public_dictionary_interface i18n_input_engine_lib_storage_utils
       i18n_input_schemas_proto absl::synchronization compat_absl_log)
tolva_test(NAME i18n_input_engine_hmm_internal_storage_mutable_dictionary_accessor_test
  SRCS mutable_dictionary_accessor_test.cc
  DEPS i18n_input_engine_hmm_internal_storage_mutable_dictionary_accessor
       i18n_input_engine_hmm_internal_storage_token_dictionaries
       i18n_input_engine_hmm_internal_storage_token_expanders
       testing_token_dictionary_images testing_token_expander_writer testing_scratch_dir
       testing_log_capture testing_memory_chunk_bytes i18n_input_schemas_proto)
