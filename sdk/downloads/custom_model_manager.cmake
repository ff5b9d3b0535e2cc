# Custom models: downloaded model files kept by version with labels and
# manifests. Linked whole so that the manager's registration with the
# component container stays in every program.
tolva_library(NAME sdk_custom_model_manager ALWAYSLINK
  SRCS tlv_custom_model_manager.cc
  HDRS tlv_custom_model_manager.h
  DEPS sdk sdk_model_download sdk_usage_logging platform_dispatch platform_foundation
       platform_usage_log_proto absl::any_invocable absl::strings
  PRIVATE_DEPS sdk_files file_package_dir absl::synchronization nlohmann_json::nlohmann_json)

tolva_test(NAME sdk_custom_model_manager_test
  SRCS tlv_custom_model_manager_test.cc
  DEPS sdk_custom_model_manager sdk sdk_model_download platform_crypto platform_dispatch
       platform_foundation platform_system_log platform_usage_log testing_http_test_server
       testing_tolva_home testing_read_file compat_absl_log absl::synchronization
       nlohmann_json::nlohmann_json)
