# The translator and the translate model manager; linked whole so that the
# manager's registration with the component container stays in every
# program.
tolva_library(NAME sdk_translator ALWAYSLINK
  SRCS tlv_translator.cc tlv_translate_model_manager.cc
  HDRS tlv_translator.h tlv_translate_model_manager.h
  DEPS sdk sdk_translate_model_loader sdk_translate_rapid_response sdk_usage_logging
       platform_dispatch platform_foundation absl::any_invocable
  PRIVATE_DEPS translating_native_app_dictionary schemas_offline_service_proto
               platform_usage_log_proto compat_absl_log absl::strings absl::synchronization
               ICU::uc)
