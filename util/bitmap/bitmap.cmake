# Bit sets stored in machine words, with word-wise scans for set and clear bits.
tolva_library(NAME util_bitmap
  SRCS bitmap.cc
  HDRS bitmap.h
  DEPS compat_absl_log)
tolva_test(NAME util_bitmap_test SRCS bitmap_test.cc DEPS util_bitmap absl::random_random)
