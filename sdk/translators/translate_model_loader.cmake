# The translate model loader: where translate packages live per language and
# context, their download, installation, deletion and migration, and the
# model manager's list of downloaded translate models.
tolva_library(NAME sdk_translate_model_loader
  SRCS tlv_translate_model_loader.cc tlv_model_manager_translate.cc
  HDRS tlv_translate_model_loader.h
  DEPS sdk sdk_model_download sdk_usage_logging platform_dispatch platform_foundation
       absl::any_invocable absl::strings absl::synchronization
  PRIVATE_DEPS sdk_files platform_usage_log_proto absl::core_headers)

tolva_test(NAME sdk_translate_model_loader_test
  SRCS tlv_translate_model_loader_test.cc
  DEPS sdk_translate_model_loader sdk sdk_files sdk_model_download platform_crypto platform_dispatch
       platform_foundation platform_system_log testing_http_test_server testing_tolva_home
       testing_zip_writer testing_read_file compat_absl_log absl::synchronization)
