# The SDK's files: the directories it keeps models and settings in, and the
# unzipper of downloaded packages.
tolva_library(NAME sdk_files
  SRCS tlv_file_manager.cc tlv_unzipper.cc
  HDRS tlv_file_manager.h tlv_unzipper.h
  DEPS sdk platform_foundation absl::status
  PRIVATE_DEPS file_remove_tree file_zip compat_absl_log absl::strings
               absl::synchronization)

tolva_test(NAME sdk_files_test
  SRCS tlv_file_manager_test.cc tlv_unzipper_test.cc
  DEPS sdk_files sdk platform_system_log testing_deep_tree testing_zip_writer compat_absl_log)
