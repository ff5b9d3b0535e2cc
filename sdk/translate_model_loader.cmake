# The translate model loader: where translate packages live per language and
# context, their installation, deletion and migration, and the model
# manager's list of downloaded translate models.
tolva_library(NAME sdk_translate_model_loader
  SRCS tlv_translate_model_loader.cc tlv_model_manager_translate.cc
  HDRS tlv_translate_model_loader.h
  DEPS sdk platform_dispatch platform_foundation absl::strings absl::synchronization
  PRIVATE_DEPS absl::core_headers)

tolva_test(NAME sdk_translate_model_loader_test
  SRCS tlv_translate_model_loader_test.cc
  DEPS sdk_translate_model_loader sdk platform_dispatch platform_foundation platform_system_log
       testing_tolva_home testing_zip_writer compat_absl_log absl::synchronization)
