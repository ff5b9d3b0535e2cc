# Binary min-heap of pointers whose elements keep their own index.
tolva_library(NAME util_qtl_intrusive_heap
  HDRS intrusive_heap.h
  DEPS compat_absl_log)
tolva_test(NAME util_qtl_intrusive_heap_test SRCS intrusive_heap_test.cc
  DEPS util_qtl_intrusive_heap)
