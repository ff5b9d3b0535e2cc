# Intrusive, thread-safe reference counts that can report who holds them.
tolva_library(NAME util_refcount
  SRCS refcount.cc
  HDRS refcount.h
  DEPS base_stack_trace absl::base absl::str_format absl::synchronization)
tolva_test(NAME util_refcount_test SRCS refcount_test.cc
  DEPS util_refcount absl::strings Threads::Threads)
