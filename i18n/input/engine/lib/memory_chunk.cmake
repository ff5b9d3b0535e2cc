# Memory chunks and the memory maps behind them.
tolva_library(NAME i18n_input_engine_lib_memory_chunk
  SRCS memory_chunk.cc mmap.cc
  HDRS memory_chunk.h mmap.h
  PRIVATE_DEPS compat_absl_log)
tolva_test(NAME i18n_input_engine_lib_memory_chunk_test
  SRCS memory_chunk_test.cc
  DEPS i18n_input_engine_lib_memory_chunk testing_memory_chunk_bytes testing_scratch_dir)
