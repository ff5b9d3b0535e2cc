# First-in-first-out queue in fixed-size blocks.
tolva_library(NAME util_qtl_chunked_queue
  HDRS chunked_queue.h
  DEPS compat_absl_log)
tolva_test(NAME util_qtl_chunked_queue_test SRCS chunked_queue_test.cc
  DEPS util_qtl_chunked_queue)
