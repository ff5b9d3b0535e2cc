# Read-mostly string-keyed hash map with lock-free look-ups.
tolva_library(NAME util_qtl_lockfree_hashtable
  HDRS lockfree_hashtable.h
  DEPS compat_absl_log absl::hash absl::strings absl::synchronization)
tolva_test(NAME util_qtl_lockfree_hashtable_test SRCS lockfree_hashtable_test.cc
  DEPS util_qtl_lockfree_hashtable absl::strings Threads::Threads)
