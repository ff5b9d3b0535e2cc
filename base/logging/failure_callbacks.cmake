tolva_library(NAME base_failure_callbacks
  SRCS failure_callbacks.cc
  HDRS failure_callbacks.h
  DEPS absl::base absl::examine_stack absl::flags absl::leak_check absl::stacktrace absl::strings
       absl::synchronization base_build_data base_call_once base_stack_trace base_startup_flags
       compat_absl_log)
tolva_test(NAME base_failure_callbacks_test SRCS failure_callbacks_test.cc
  DEPS base_failure_callbacks compat_absl_log testing_log_capture absl::flags)
