tolva_library(NAME base_kernel_version
  SRCS kernel_version.cc
  HDRS kernel_version.h
  DEPS absl::strings absl::str_format compat_absl_log)
tolva_test(NAME base_kernel_version_test SRCS kernel_version_test.cc
  DEPS base_kernel_version testing_log_capture testing_scratch_dir)
