# The components' view of the setting store, and helpers over setting
# messages.
tolva_library(NAME i18n_input_engine_hmm_internal_storage_setting_client
  SRCS setting_client.cc setting_utils.cc
  HDRS setting_client.h setting_utils.h
  DEPS i18n_input_engine_hmm_internal_storage_setting_manager
       i18n_input_engine_hmm_internal_storage_tagged_refcounted_ptr i18n_input_schemas_proto
       absl::strings)
tolva_test(NAME i18n_input_engine_hmm_internal_storage_setting_client_test
  SRCS setting_client_test.cc setting_utils_test.cc
  DEPS i18n_input_engine_hmm_internal_storage_setting_client i18n_input_schemas_proto)
