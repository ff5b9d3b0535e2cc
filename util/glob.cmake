tolva_library(NAME util_glob
  SRCS glob.cc
  HDRS glob.h
  DEPS absl::strings)
tolva_test(NAME util_glob_test SRCS glob_test.cc DEPS util_glob PkgConfig::RE2)
