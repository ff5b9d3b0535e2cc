tolva_library(NAME base_singleton
  HDRS singleton.h
  DEPS base_call_once)
tolva_test(NAME base_singleton_test SRCS singleton_test.cc DEPS base_singleton
  absl::synchronization)
tolva_benchmark(NAME base_singleton_benchmark SRCS singleton_benchmark.cc
  DEPS base_singleton absl::base)
