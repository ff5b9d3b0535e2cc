# Closure and the callback family, NewCallback and ToCallback.
tolva_library(NAME base_callback
  SRCS callback.cc
  HDRS callback.h to_callback.h
  DEPS compat_absl_log)
tolva_test(NAME base_callback_test SRCS callback_test.cc DEPS base_callback)
