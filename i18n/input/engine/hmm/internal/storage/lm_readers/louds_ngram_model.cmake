# The vocabulary table of the language models. ALWAYSLINK: it registers in
# the data-model registry as "WordIDTable".
tolva_library(NAME i18n_input_engine_hmm_internal_storage_word_id_table
  SRCS word_id_table.cc
  HDRS word_id_table.h
  DEPS i18n_input_engine_hmm_public_data_model_interface
       i18n_input_engine_hmm_internal_storage_trie
       i18n_input_engine_hmm_internal_storage_trie_builder
       i18n_input_engine_lib_bit_vector i18n_input_engine_lib_storage_utils
       absl::status absl::statusor absl::strings absl::span compat_absl_log
  ALWAYSLINK)
# LOUDS tries over 8-bit, 16-bit or bit-packed edge labels, viewed in place.
tolva_library(NAME i18n_input_engine_hmm_internal_storage_louds_trie
  HDRS simple_array.h louds_trie.h
  DEPS i18n_input_engine_lib_bit_vector i18n_input_engine_lib_storage_utils
       i18n_succinct_rank_select compat_absl_log)
# What the forward and reverse LOUDS n-gram readers share.
tolva_library(NAME i18n_input_engine_hmm_internal_storage_louds_ngram_model_reader_base
  SRCS louds_ngram_model_reader_base.cc
  HDRS louds_ngram_model_reader_base.h
  DEPS i18n_input_engine_hmm_internal_storage_word_id_table i18n_input_engine_lib_storage_utils
       i18n_input_engine_hmm_internal_storage_language_model_reader_base
       i18n_input_engine_hmm_internal_storage_quantizer
       i18n_input_engine_hmm_internal_storage_data_manager
       i18n_input_schemas_proto absl::status absl::statusor absl::strings compat_absl_log)
# The LOUDS backoff n-gram readers. ALWAYSLINK: they register in the
# data-model registry.
tolva_library(NAME i18n_input_engine_hmm_internal_storage_louds_ngram_model_reader
  SRCS louds_ngram_model_reader.cc
  HDRS louds_ngram_model_reader.h
  DEPS i18n_input_engine_hmm_internal_storage_louds_ngram_model_reader_base
       i18n_input_engine_hmm_internal_storage_louds_trie i18n_input_schemas_proto absl::flat_hash_set absl::status absl::statusor absl::strings
       compat_absl_log
  ALWAYSLINK)
tolva_test(NAME i18n_input_engine_hmm_internal_storage_louds_ngram_model_reader_test
  SRCS louds_trie_test.cc word_id_table_test.cc louds_ngram_model_reader_test.cc
  DEPS i18n_input_engine_hmm_internal_storage_louds_ngram_model_reader
       i18n_input_engine_hmm_internal_storage_data_manager
       testing_louds_ngram_model_writer testing_log_capture testing_memory_chunk_bytes
       testing_scratch_dir i18n_input_schemas_proto)
if(TOLVA_BENCHMARKS)
  # Baseline: the same backoff model over an absl::flat_hash_map; for the
  # reverse reader, the forward 16-bit reader.
  tolva_benchmark(NAME i18n_input_engine_hmm_internal_storage_louds_ngram_model_reader_benchmark
    SRCS louds_ngram_model_reader_benchmark.cc
    DEPS i18n_input_engine_hmm_internal_storage_louds_ngram_model_reader
         i18n_input_engine_hmm_internal_storage_louds_reverse_ngram_model_reader
         testing_louds_ngram_model_writer testing_memory_chunk_bytes absl::flat_hash_map)
  # Baseline: libmarisa's look-up over the same words.
  tolva_benchmark(NAME i18n_input_engine_hmm_internal_storage_word_id_table_benchmark
    SRCS word_id_table_benchmark.cc
    DEPS i18n_input_engine_hmm_internal_storage_word_id_table PkgConfig::MARISA)
endif()
