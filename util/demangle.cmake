tolva_library(NAME util_demangle
  SRCS demangle.cc
  HDRS demangle.h)
tolva_test(NAME util_demangle_test SRCS demangle_test.cc DEPS util_demangle)
