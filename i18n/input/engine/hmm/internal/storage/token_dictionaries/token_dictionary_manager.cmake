# Token look-ups, key strings of token values and the token category of a
# data set.
tolva_library(NAME i18n_input_engine_hmm_internal_storage_token_coding
  SRCS token_dict_utils.cc token_coding_utils.cc token_category.cc
  HDRS token_dict_utils.h token_coding_utils.h token_category.h
  DEPS i18n_input_engine_hmm_public_token_dictionary_interface
       i18n_input_engine_hmm_public_dictionary_interface i18n_input_engine_hmm_public_token_value
       i18n_input_engine_hmm_internal_storage_data_manager
       i18n_input_engine_hmm_internal_storage_string_utils i18n_input_schemas_proto
       absl::flags absl::span absl::strings compat_absl_log)
# Several token dictionaries answering as one.
tolva_library(NAME i18n_input_engine_hmm_internal_storage_token_dictionary_manager
  SRCS token_dictionary_manager.cc
  HDRS token_dictionary_manager.h
  DEPS i18n_input_engine_hmm_internal_storage_token_coding
       i18n_input_engine_hmm_internal_storage_setting_client
       i18n_input_engine_hmm_internal_storage_data_manager
       i18n_input_engine_hmm_public_token_dictionary_interface
       i18n_input_engine_hmm_public_token_utils i18n_input_schemas_proto
       absl::flat_hash_map absl::flat_hash_set compat_absl_log)
tolva_test(NAME i18n_input_engine_hmm_internal_storage_token_dictionary_manager_test
  SRCS token_coding_utils_test.cc token_dictionary_manager_test.cc
  DEPS i18n_input_engine_hmm_internal_storage_token_dictionary_manager
       i18n_input_engine_hmm_internal_storage_token_coding
       i18n_input_engine_hmm_internal_storage_token_dictionaries
       i18n_input_engine_hmm_internal_storage_static_dictionary
       i18n_input_engine_hmm_internal_storage_data_manager
       i18n_input_engine_hmm_internal_storage_setting_manager
       testing_token_dictionary_images testing_token_trie_writer testing_scratch_dir
       testing_log_capture testing_memory_chunk_bytes i18n_input_schemas_proto absl::flags)
# Merged iterators over three members beside one.
tolva_benchmark(NAME i18n_input_engine_hmm_internal_storage_token_dictionary_manager_benchmark
  SRCS token_dictionary_manager_benchmark.cc
  DEPS i18n_input_engine_hmm_internal_storage_token_dictionary_manager
       testing_token_dictionary_images testing_memory_chunk_bytes i18n_input_schemas_proto
       absl::strings)
