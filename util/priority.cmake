# Named request priorities and their conversion to request classes.
tolva_library(NAME util_priority
  SRCS priority.cc
  HDRS priority.h
  DEPS base_request_priority absl::strings)
tolva_test(NAME util_priority_test SRCS priority_test.cc DEPS util_priority)
