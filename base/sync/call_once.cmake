tolva_library(NAME base_call_once
  SRCS call_once.cc
  HDRS call_once.h
  DEPS absl::base)
tolva_test(NAME base_call_once_test SRCS call_once_test.cc DEPS base_call_once)
