tolva_library(NAME thread_thread_local
  SRCS thread_local.cc
  HDRS thread_local.h
  DEPS base_per_thread base_stack_trace absl::leak_check absl::span absl::synchronization)
tolva_test(NAME thread_thread_local_test SRCS thread_local_test.cc DEPS thread_thread_local)
tolva_benchmark(NAME thread_thread_local_benchmark SRCS thread_local_benchmark.cc
  DEPS thread_thread_local)
