# The Bloom filter over 64-bit keys that the engine's blacklists are made of.
tolva_library(NAME i18n_input_engine_lib_existence_filter
  SRCS existence_filter.cc
  HDRS existence_filter.h
  DEPS i18n_input_engine_lib_memory_chunk i18n_input_engine_lib_storage_utils
  PRIVATE_DEPS compat_absl_log)
tolva_test(NAME i18n_input_engine_lib_existence_filter_test
  SRCS existence_filter_test.cc
  DEPS i18n_input_engine_lib_existence_filter testing_log_capture
       testing_memory_chunk_bytes)
