tolva_library(NAME base_walltime
  SRCS walltime.cc
  HDRS walltime.h
  DEPS absl::time base_cycle_timer)
tolva_test(NAME base_walltime_test SRCS walltime_test.cc DEPS base_walltime)
