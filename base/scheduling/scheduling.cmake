# The cooperative scheduling core: domains, schedulers, schedulables, and
# the hooks through which waits reach them.
tolva_library(NAME base_scheduling
  SRCS domain.cc downcalls.cc
  HDRS domain.h downcalls.h
  DEPS base_fiber_name base_per_thread absl::base absl::synchronization absl::time)
tolva_test(NAME base_scheduling_test SRCS scheduling_test.cc
  DEPS base_scheduling absl::synchronization)
