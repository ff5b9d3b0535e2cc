# The trie interface with its breadth-first lattice search, the editable
# double-array trie ("DA-TRIE"), the read-only marisa and darts-clone tries
# (the latter with its minimal perfect hash), the variable-value-length trie
# and the factory that makes tries by class name.
tolva_library(NAME i18n_input_engine_hmm_internal_storage_trie
  SRCS da_trie.cc marisa_trie.cc minimal_perfect_hash.cc darts_clone_trie.cc
       variable_value_length_trie.cc trie_factory.cc
  HDRS trie_search_status_holder.h bfs_trie_iterator_base.h da_trie.h
       marisa_trie.h minimal_perfect_hash.h darts_clone_trie.h variable_value_length_trie.h
       trie_factory.h
  DEPS i18n_input_engine_lib_storage_utils i18n_input_engine_lib_top_n_vector
       i18n_input_engine_lib_bit_vector i18n_input_engine_hmm_internal_storage_succinct
       i18n_input_engine_hmm_internal_storage_range_table
       i18n_input_engine_hmm_lib_lattice base_callback compat_darts_clone absl::strings
  PRIVATE_DEPS util_hash compat_absl_log)
# The trie builders; the only engine code that links the marisa library.
tolva_library(NAME i18n_input_engine_hmm_internal_storage_trie_builder
  SRCS trie_builder.cc
  HDRS trie_builder.h
  DEPS i18n_input_engine_hmm_internal_storage_trie
  PRIVATE_DEPS PkgConfig::MARISA compat_absl_log)
tolva_test(NAME i18n_input_engine_hmm_internal_storage_trie_test
  SRCS da_trie_test.cc bfs_trie_iterator_test.cc marisa_trie_test.cc
       minimal_perfect_hash_test.cc darts_clone_trie_test.cc variable_value_length_trie_test.cc
       trie_builder_test.cc
  DEPS i18n_input_engine_hmm_internal_storage_trie i18n_input_engine_hmm_internal_storage_trie_builder
       testing_darts_clone_trie_writer testing_memory_chunk_bytes testing_log_capture
       compat_darts_clone_test_builder util_hash PkgConfig::MARISA)
# Baseline of the trie benchmark: libdatrie (Debian's libdatrie-dev ships no
# CMake package).
if(TOLVA_BENCHMARKS)
  if(NOT TARGET tolva_datrie)
    find_library(TOLVA_DATRIE_LIBRARY NAMES datrie REQUIRED)
    find_path(TOLVA_DATRIE_INCLUDE_DIR NAMES datrie/trie.h REQUIRED)
    add_library(tolva_datrie UNKNOWN IMPORTED GLOBAL)
    set_target_properties(tolva_datrie PROPERTIES
      IMPORTED_LOCATION "${TOLVA_DATRIE_LIBRARY}"
      INTERFACE_INCLUDE_DIRECTORIES "${TOLVA_DATRIE_INCLUDE_DIR}")
  endif()
  tolva_benchmark(NAME i18n_input_engine_hmm_internal_storage_da_trie_benchmark
    SRCS da_trie_benchmark.cc
    DEPS i18n_input_engine_hmm_internal_storage_trie tolva_datrie testing_benchmark_size)
  # Baseline: libmarisa reading the same image.
  # The darts-clone trie beside the marisa and double-array tries.
  tolva_benchmark(NAME i18n_input_engine_hmm_internal_storage_darts_clone_trie_benchmark
    SRCS darts_clone_trie_benchmark.cc
    DEPS i18n_input_engine_hmm_internal_storage_trie_builder testing_darts_clone_trie_writer
         testing_memory_chunk_bytes)
  tolva_benchmark(NAME i18n_input_engine_hmm_internal_storage_marisa_trie_benchmark
    SRCS marisa_trie_benchmark.cc
    DEPS i18n_input_engine_hmm_internal_storage_trie PkgConfig::MARISA)
endif()
