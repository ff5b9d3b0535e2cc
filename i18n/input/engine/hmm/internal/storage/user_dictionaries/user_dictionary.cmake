# The user dictionaries over the two editable dictionaries. ALWAYSLINK: they
# register in the data-model registry.
tolva_library(NAME i18n_input_engine_hmm_internal_storage_user_dictionary
  SRCS user_dictionary.cc
  HDRS user_dictionary.h
  DEPS i18n_input_engine_hmm_internal_storage_mutable_dictionary
       i18n_input_engine_hmm_internal_storage_dictionary_builder_factory
       i18n_input_engine_hmm_internal_storage_payload_encoder
       i18n_input_engine_hmm_internal_storage_quantizer
       i18n_input_engine_lib_storage_utils i18n_input_schemas_proto util_time_clock
       absl::status absl::statusor absl::strings absl::synchronization absl::time
       compat_absl_log
  ALWAYSLINK)
tolva_test(NAME i18n_input_engine_hmm_internal_storage_user_dictionary_test
  SRCS user_dictionary_test.cc
  DEPS i18n_input_engine_hmm_internal_storage_user_dictionary
       i18n_input_engine_hmm_internal_storage_data_manager testing_user_dictionary_writer
       testing_log_capture testing_memory_chunk_bytes testing_token_trie_writer
       testing_scratch_dir util_time_clock i18n_input_schemas_proto)
# InsertOrUpdate of 50k entries and Compact(45000) beside absl::btree_map.
tolva_benchmark(NAME i18n_input_engine_hmm_internal_storage_user_dictionary_benchmark
  SRCS user_dictionary_benchmark.cc
  DEPS i18n_input_engine_hmm_internal_storage_user_dictionary testing_token_trie_writer
       util_time_clock absl::btree)
