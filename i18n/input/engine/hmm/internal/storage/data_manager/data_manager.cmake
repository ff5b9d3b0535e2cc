# The data manager: enrolled data sets, their descriptions, the creators that
# make models of them and the creation helpers. ALWAYSLINK: the generic
# creator only registers itself.
tolva_library(NAME i18n_input_engine_hmm_internal_storage_data_manager
  SRCS data_info.cc data_model_creator.cc data_manager.cc storage_utils.cc
  HDRS data_info.h data_model_creator.h data_manager.h storage_utils.h
       registerer_model_factory.h
  DEPS i18n_input_engine_hmm_public_data_model_interface
       i18n_input_engine_hmm_public_token_dictionary_interface
       i18n_input_engine_hmm_internal_storage_tagged_refcounted_ptr
       i18n_input_engine_lib_memory_chunk i18n_input_engine_lib_storage_utils
       i18n_input_schemas_proto util_registration absl::flat_hash_map absl::node_hash_map
       absl::str_format absl::strings absl::synchronization compat_absl_log ${CMAKE_DL_LIBS}
  PRIVATE_DEPS file_package_dir
  ALWAYSLINK)
tolva_test(NAME i18n_input_engine_hmm_internal_storage_data_manager_test
  SRCS data_info_test.cc data_manager_test.cc storage_utils_test.cc test_data_model.cc
  DEPS i18n_input_engine_hmm_internal_storage_data_manager testing_log_capture
       testing_scratch_dir Threads::Threads
  ENABLE_EXPORTS)
