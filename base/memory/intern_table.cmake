# One shared copy of each distinct string.
tolva_library(NAME base_intern_table
  SRCS intern_table.cc
  HDRS intern_table.h
  DEPS base_arena absl::flat_hash_map absl::flat_hash_set absl::synchronization absl::hash
  PRIVATE_DEPS compat_absl_log)
tolva_test(NAME base_intern_table_test SRCS intern_table_test.cc
  DEPS base_intern_table testing_log_capture Threads::Threads)
