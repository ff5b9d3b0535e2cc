# Model files mapped read-only and shared between the components that read
# them.
tolva_library(NAME translating_offline_mobstore_file_handle
  SRCS file_handle.cc
  HDRS file_handle.h
  DEPS vantor_device_mt_embedded_file_handle file_package_dir mobstore_file absl::status absl::statusor
       absl::strings
  PRIVATE_DEPS mobstore_model_files util_status_builder)
tolva_test(NAME translating_offline_mobstore_file_handle_test
  SRCS file_handle_test.cc
  DEPS translating_offline_mobstore_file_handle mobstore_model_files
       testing_scratch_dir)
