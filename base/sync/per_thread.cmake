# Per-thread pointer slots with destructors run at thread exit.
tolva_library(NAME base_per_thread
  SRCS per_thread.cc
  HDRS per_thread.h
  DEPS absl::base absl::malloc_internal absl::raw_logging_internal Threads::Threads)
tolva_test(NAME base_per_thread_test SRCS per_thread_test.cc DEPS base_per_thread
  absl::synchronization)
