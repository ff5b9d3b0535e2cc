# Rank/select bit vectors in marisa-trie's format, bit-packed flat vectors
# and sparse vectors, all read in place from model files.
tolva_library(NAME i18n_input_engine_lib_bit_vector
  SRCS bit_vector.cc
  HDRS bit_vector.h flat_vector.h sparse_vector.h
  DEPS i18n_input_engine_lib_storage_utils i18n_succinct_rank_select compat_absl_log absl::span
  PRIVATE_DEPS absl::endian)
tolva_test(NAME i18n_input_engine_lib_bit_vector_test
  SRCS bit_vector_test.cc flat_vector_test.cc
  DEPS i18n_input_engine_lib_bit_vector testing_memory_chunk_bytes PkgConfig::MARISA)
tolva_benchmark(NAME i18n_input_engine_lib_bit_vector_benchmark
  SRCS bit_vector_benchmark.cc
  DEPS i18n_input_engine_lib_bit_vector sdsl)
# sdsl's header-only rank and select use the count instruction only when
# compiled for it.
if(TARGET i18n_input_engine_lib_bit_vector_benchmark)
  target_compile_options(i18n_input_engine_lib_bit_vector_benchmark PRIVATE -mpopcnt)
endif()
