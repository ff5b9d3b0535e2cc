# The per-direction rapid-response rule files fed from remote configuration.
tolva_library(NAME sdk_translate_rapid_response
  SRCS tlv_translate_rapid_response.cc
  HDRS tlv_translate_rapid_response.h
  DEPS sdk sdk_remote_config sdk_translate_model_loader schemas_offline_service_proto
       platform_foundation absl::strings
  PRIVATE_DEPS sdk_files translating_offline_rapid_response_rules_proto strings_log_excerpt
               compat_absl_log
               nlohmann_json::nlohmann_json absl::str_format)

tolva_test(NAME sdk_translate_rapid_response_test
  SRCS tlv_translate_rapid_response_test.cc
  DEPS sdk_translate_rapid_response sdk_remote_config sdk_usage_logging translating_offline_rapid_response_rules_proto
       platform_dispatch testing_resource_copy testing_tolva_home testing_read_file compat_absl_log)
