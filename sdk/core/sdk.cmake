# The SDK layer's core: services, language codes, remote-model types and the
# model manager, and backoff.
tolva_library(NAME sdk
  SRCS tlv_component_container.cc tlv_context.cc tlv_errors.cc tlv_exponential_backoff.cc
       tlv_log.cc tlv_model_download_conditions.cc tlv_model_manager.cc
       tlv_progress.cc tlv_remote_model.cc tlv_remote_model_info.cc tlv_safe_dispatch.cc
       tlv_translate_language.cc tlv_translate_remote_model.cc tlv_translator_options.cc
       tlv_utilities.cc
  HDRS tlv_component_container.h tlv_context.h tlv_errors.h tlv_exponential_backoff.h
       tlv_feature_flags.h tlv_log.h tlv_model_download_conditions.h
       tlv_model_download_notifications.h tlv_model_manager.h
       tlv_model_manager_interop.h tlv_mutable_remote_model.h
       tlv_persistence_key_interop.h tlv_progress.h tlv_remote_model.h tlv_remote_model_info.h
       tlv_remote_model_source.h tlv_safe_dispatch.h tlv_translate_language.h
       tlv_translate_remote_model.h tlv_translator_options.h tlv_utilities.h
  DEPS platform_foundation platform_dispatch absl::any_invocable absl::str_format absl::strings
       absl::synchronization nlohmann_json::nlohmann_json
  PRIVATE_DEPS platform_system_log compat_absl_log absl::status absl::time)

tolva_test(NAME sdk_test
  SRCS tlv_core_test.cc tlv_exponential_backoff_test.cc tlv_model_manager_test.cc
       tlv_remote_model_test.cc tlv_translate_language_test.cc
  DEPS sdk platform_system_log compat_absl_log)
