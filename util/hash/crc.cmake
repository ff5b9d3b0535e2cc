tolva_library(NAME util_hash_crc
  SRCS crc.cc crc_tables.cc crc32c_accelerated.cc crc_fold.cc
  HDRS crc.h crc_internal.h crc_check.h
  DEPS absl::base absl::synchronization base_call_once absl::str_format compat_absl_log)
tolva_test(NAME util_hash_crc_test SRCS crc_test.cc DEPS util_hash_crc ZLIB::ZLIB)
tolva_benchmark(NAME util_hash_crc_benchmark
  SRCS crc_benchmark.cc
  DEPS util_hash_crc ZLIB::ZLIB)
