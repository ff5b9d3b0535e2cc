# Wait-state marks and the small process-wide thread switches.
tolva_library(NAME thread_wait_state
  SRCS wait_state.cc
  HDRS wait_state.h
  DEPS absl::base)
tolva_library(NAME thread_thread_control
  SRCS thread_control.cc
  HDRS thread_control.h
  DEPS base_commandlineflags compat_absl_log)
tolva_test(NAME thread_thread_control_test SRCS thread_control_test.cc wait_state_test.cc
  DEPS thread_thread_control thread_wait_state base_commandlineflags absl::flags
       absl::synchronization)
