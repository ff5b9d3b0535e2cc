# The translator and the translate model manager; linked whole so that the
# manager's registration with the component container stays in every
# program.
tolva_library(NAME sdk_translator ALWAYSLINK
  SRCS tlv_translator.cc tlv_translate_model_manager.cc
  HDRS tlv_translator.h tlv_translate_model_manager.h
  DEPS sdk sdk_translate_model_loader sdk_translate_rapid_response sdk_usage_logging
       platform_dispatch platform_foundation absl::any_invocable absl::time
  PRIVATE_DEPS translating_native_app_dictionary schemas_offline_service_proto
               translating_offline_translator_api_answer_audit platform_usage_log_proto
               compat_absl_log absl::strings absl::synchronization
               ICU::uc)

tolva_test(NAME sdk_translator_test
  SRCS tlv_translator_test.cc
  DEPS sdk_translator sdk sdk_translate_model_loader sdk_translate_rapid_response sdk_model_download
       translating_native_app_dictionary schemas_offline_service_proto platform_crypto
       platform_dispatch platform_foundation platform_system_log testing_demo_package
       testing_http_test_server testing_noise_bytes testing_resource_copy testing_tolva_home
       testing_zip_writer compat_absl_log absl::synchronization)
