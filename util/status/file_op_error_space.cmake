# The file library's error codes and their error space "file".
tolva_library(NAME util_status_file_op_error_space
  SRCS file_op_error_space.cc
  HDRS file_op_error_space.h
  DEPS util_status absl::status absl::strings)
tolva_test(NAME util_status_file_op_error_space_test SRCS file_op_error_space_test.cc
  DEPS util_status_file_op_error_space util_status)
