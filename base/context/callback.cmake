# Closure and the callback family, NewCallback; ToCallback, whose closures
# carry the execution context they were made in.
tolva_library(NAME base_callback
  SRCS callback.cc
  HDRS callback.h
  DEPS compat_absl_log)
tolva_library(NAME base_to_callback
  HDRS to_callback.h
  DEPS base_callback base_context compat_absl_log)
tolva_test(NAME base_callback_test SRCS callback_test.cc DEPS base_callback base_to_callback)
