tolva_library(NAME util_path
  SRCS path.cc
  HDRS path.h
  DEPS absl::strings absl::span)
tolva_test(NAME util_path_test SRCS path_test.cc DEPS util_path)
