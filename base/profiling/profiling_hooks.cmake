# The empty profiling and census hooks.
tolva_library(NAME base_profiling_hooks
  SRCS profiling_hooks.cc
  HDRS profiling_hooks.h
  DEPS base_context)
tolva_test(NAME base_profiling_hooks_test SRCS profiling_hooks_test.cc
  DEPS base_profiling_hooks base_context)
