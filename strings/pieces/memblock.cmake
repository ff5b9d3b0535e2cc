tolva_library(NAME strings_memblock
  SRCS memblock.cc
  HDRS memblock.h
  DEPS absl::cord absl::flags absl::synchronization compat_absl_log)
tolva_test(NAME strings_memblock_test SRCS memblock_test.cc DEPS strings_memblock absl::flags)
