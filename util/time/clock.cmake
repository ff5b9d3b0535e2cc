# The real, monotonic and simulated clocks.
tolva_library(NAME util_time_clock
  SRCS clock.cc monotonic_clock.cc simulated_clock.cc
  HDRS clock.h monotonic_clock.h simulated_clock.h
  DEPS base_call_once absl::synchronization absl::time compat_absl_log)
tolva_test(NAME util_time_clock_test
  SRCS clock_test.cc monotonic_clock_test.cc simulated_clock_test.cc
  DEPS util_time_clock testing_log_capture)
