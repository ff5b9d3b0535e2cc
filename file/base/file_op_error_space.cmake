tolva_library(NAME file_op_error_space
  SRCS file_op_error_space.cc
  HDRS file_op_error_space.h
  DEPS util_status absl::status absl::strings)
tolva_test(NAME file_op_error_space_test SRCS file_op_error_space_test.cc
  DEPS file_op_error_space util_status)
