tolva_library(NAME testing_fake_file_factory
  SRCS fake_file_factory.cc
  HDRS fake_file_factory.h
  DEPS file_base_file util_path compat_absl_log absl::status absl::strings absl::synchronization)
