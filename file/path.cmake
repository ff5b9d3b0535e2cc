tolva_library(NAME file_path
  SRCS path.cc
  HDRS path.h
  DEPS absl::strings absl::span)
tolva_test(NAME file_path_test SRCS path_test.cc DEPS file_path)
