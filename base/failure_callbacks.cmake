tolva_library(NAME base_failure_callbacks
  SRCS failure_callbacks.cc
  HDRS failure_callbacks.h
  DEPS absl::base absl::flags absl::synchronization absl::leak_check base_call_once base_stack_trace
       compat_absl_log)
tolva_test(NAME base_failure_callbacks_test SRCS failure_callbacks_test.cc
  DEPS base_failure_callbacks compat_absl_log)
