# The name of the fiber running on the calling thread.
tolva_library(NAME base_fiber_name
  SRCS fiber_name.cc
  HDRS fiber_name.h
  DEPS base_per_thread absl::strings)
