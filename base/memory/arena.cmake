# Block arenas: bump-pointer allocation from blocks released together.
tolva_library(NAME base_arena
  SRCS arena.cc
  HDRS arena.h
  DEPS compat_absl_log absl::synchronization)
tolva_test(NAME base_arena_test SRCS arena_test.cc
  DEPS base_arena Threads::Threads)
tolva_benchmark(NAME base_arena_benchmark SRCS arena_benchmark.cc
  DEPS base_arena)
