# Package directories: the one rule for file names taken from package data,
# and files opened below the directory's descriptor.
tolva_library(NAME file_unique_fd HDRS unique_fd.h)
tolva_library(NAME file_package_dir
  SRCS package_dir.cc
  HDRS package_dir.h
  DEPS file_unique_fd absl::status absl::statusor absl::strings
  PRIVATE_DEPS util_path util_status)
tolva_test(NAME file_package_dir_test SRCS package_dir_test.cc
  DEPS file_package_dir testing_scratch_dir)
