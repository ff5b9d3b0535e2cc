# The allocator's extension interface, without extensions on this platform.
tolva_library(NAME base_malloc_extension
  SRCS malloc_extension.cc
  HDRS malloc_extension.h)
