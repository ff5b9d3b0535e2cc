# Functions run at a wall-clock deadline on the one timer thread.
tolva_library(NAME thread_timed_call
  SRCS timed_call.cc
  HDRS timed_call.h
  DEPS thread_thread thread_wait_state util_qtl_intrusive_heap base_walltime absl::any_invocable
       absl::synchronization absl::time compat_absl_log)
tolva_test(NAME thread_timed_call_test SRCS timed_call_test.cc
  DEPS thread_timed_call thread_live_thread base_walltime absl::synchronization)
