# The token expanders: the direct-mapping and in-memory tables. ALWAYSLINK:
# they register in the data-model registry.
tolva_library(NAME i18n_input_engine_hmm_internal_storage_token_expanders
  SRCS token_expander_interface.cc direct_mapping_token_expander.cc
       in_memory_token_expander.cc
  HDRS token_expander_interface.h direct_mapping_token_expander.h in_memory_token_expander.h
  DEPS i18n_input_engine_hmm_public_data_model_interface
       i18n_input_engine_hmm_public_token_dictionary_interface
       i18n_input_engine_hmm_public_token_value i18n_input_engine_hmm_public_token_utils
       i18n_input_engine_hmm_internal_storage_quantizer i18n_input_engine_lib_bit_vector
       i18n_input_engine_lib_storage_utils
       i18n_input_schemas_proto absl::status absl::statusor absl::span absl::endian compat_absl_log
  ALWAYSLINK)
# The expanders an engine's setting lists, chained by expansion type.
tolva_library(NAME i18n_input_engine_hmm_internal_storage_token_expander_manager
  SRCS token_expander_manager.cc
  HDRS token_expander_manager.h
  DEPS i18n_input_engine_hmm_internal_storage_token_expanders
       i18n_input_engine_hmm_internal_storage_data_manager
       i18n_input_engine_hmm_internal_storage_setting_client
       i18n_input_engine_hmm_internal_storage_setting_manager
       i18n_input_engine_hmm_internal_storage_tagged_refcounted_ptr
       i18n_input_engine_hmm_internal_storage_trie i18n_input_engine_hmm_public_token_value
       i18n_input_schemas_proto absl::span compat_absl_log)
tolva_test(NAME i18n_input_engine_hmm_internal_storage_token_expanders_test
  SRCS direct_mapping_token_expander_test.cc in_memory_token_expander_test.cc
       token_expander_manager_test.cc
  DEPS i18n_input_engine_hmm_internal_storage_token_expanders
       i18n_input_engine_hmm_internal_storage_token_expander_manager
       i18n_input_engine_hmm_internal_storage_data_manager
       i18n_input_engine_hmm_internal_storage_setting_manager testing_token_expander_writer
       testing_token_expander_checks testing_token_trie_writer testing_memory_chunk_bytes testing_log_capture
       testing_scratch_dir i18n_input_schemas_proto)
# FindByTokenId beside std::lower_bound over a plain vector of the same keys.
tolva_benchmark(NAME i18n_input_engine_hmm_internal_storage_direct_mapping_token_expander_benchmark
  SRCS direct_mapping_token_expander_benchmark.cc
  DEPS i18n_input_engine_hmm_internal_storage_token_expanders)
