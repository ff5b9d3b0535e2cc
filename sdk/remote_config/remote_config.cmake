# Remote configuration and the installation identifiers and tokens its
# service requires.
tolva_library(NAME sdk_remote_config
  SRCS tlv_config_content.cc tlv_config_fetch_http_client.cc tlv_device.cc tlv_remote_config.cc
       tlv_remote_config_settings.cc tlv_remote_config_storage.cc tlv_sorbel_installation_id.cc
       tlv_sorbel_installation_info.cc tlv_sorbel_installation_operation.cc
       tlv_sorbel_installations_rest_client.cc
  HDRS tlv_config_content.h tlv_config_fetch_http_client.h tlv_device.h tlv_remote_config.h
       tlv_remote_config_settings.h tlv_remote_config_storage.h tlv_sorbel_installation_id.h
       tlv_sorbel_installation_info.h tlv_sorbel_installation_operation.h
       tlv_sorbel_installations_rest_client.h
  DEPS sdk sdk_usage_logging platform_http platform_foundation platform_dispatch
       platform_usage_log_proto absl::any_invocable
       absl::function_ref absl::status absl::statusor absl::strings absl::synchronization
       absl::time
  PRIVATE_DEPS sdk_files absl::random_random absl::str_format compat_absl_log
               nlohmann_json::nlohmann_json
               search_common_ostrand_uri)

tolva_test(NAME sdk_remote_config_test
  SRCS tlv_device_test.cc tlv_remote_config_test.cc tlv_sorbel_installations_test.cc
  DEPS sdk_remote_config sdk_usage_logging platform_http platform_system_log testing_http_test_server
       testing_log_capture testing_tolva_home compat_absl_log
       nlohmann_json::nlohmann_json)
