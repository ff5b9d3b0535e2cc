# A reference count whose owner can wait, with a deadline, for zero.
tolva_library(NAME util_blocking_refcount
  SRCS blocking_refcount.cc
  HDRS blocking_refcount.h
  DEPS absl::synchronization absl::time)
tolva_test(NAME util_blocking_refcount_test SRCS blocking_refcount_test.cc
  DEPS util_blocking_refcount Threads::Threads)
