tolva_library(NAME base_cycle_timer
  SRCS cycle_timer.cc
  HDRS cycle_timer.h
  DEPS absl::base absl::time base_call_once compat_absl_log)
tolva_test(NAME base_cycle_timer_test SRCS cycle_timer_test.cc
  DEPS base_cycle_timer testing_log_capture)
