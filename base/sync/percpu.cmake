# Per-processor primitives: stubs, this platform has no restartable sequences.
tolva_library(NAME base_percpu
  SRCS percpu.cc
  HDRS percpu.h
  DEPS absl::raw_logging_internal)
tolva_test(NAME base_percpu_test SRCS percpu_test.cc DEPS base_percpu)
