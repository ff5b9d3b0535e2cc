# The engine factory with its two shared managers, and the enrolment of
# data and setting schemes into them.
tolva_library(NAME i18n_input_engine_hmm_internal_decoder_hmm_engine_factory
  SRCS hmm_engine_factory.cc scheme_utils.cc
  HDRS hmm_engine_factory.h scheme_utils.h
  DEPS i18n_input_engine_hmm_internal_decoder_hmm_engine
       i18n_input_engine_hmm_internal_decoder_scheme_file_format
       i18n_input_engine_hmm_internal_storage_data_manager
       i18n_input_engine_hmm_internal_storage_setting_manager
       i18n_input_engine_hmm_internal_storage_mutable_dictionary_accessor
       i18n_input_engine_hmm_internal_storage_user_dictionary
       i18n_input_engine_lib_memory_chunk i18n_input_engine_lib_storage_utils file_package_dir
       i18n_input_schemas_proto absl::synchronization compat_absl_log)
tolva_test(NAME i18n_input_engine_hmm_internal_decoder_hmm_engine_factory_test
  SRCS hmm_engine_factory_test.cc
  DEPS i18n_input_engine_hmm_internal_decoder_hmm_engine_factory
       i18n_input_engine_hmm_internal_storage_token_dictionaries
       testing_token_dictionary_images testing_scratch_dir testing_log_capture
       testing_memory_chunk_bytes i18n_input_schemas_proto)
