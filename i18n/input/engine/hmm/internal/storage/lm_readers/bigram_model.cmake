# The compact backoff bigram readers, plain and over class ids. ALWAYSLINK:
# they register in the data-model registry.
tolva_library(NAME i18n_input_engine_hmm_internal_storage_bigram_model_reader
  SRCS bigram_model_reader.cc
  HDRS bigram_model_reader.h
  DEPS i18n_input_engine_hmm_internal_storage_word_id_table
       i18n_input_engine_hmm_internal_storage_language_model_reader_base
       i18n_input_engine_hmm_internal_storage_quantizer
       i18n_input_engine_lib_storage_utils absl::status absl::statusor absl::strings
       compat_absl_log
  ALWAYSLINK)
tolva_test(NAME i18n_input_engine_hmm_internal_storage_bigram_model_reader_test
  SRCS bigram_model_reader_test.cc
  DEPS i18n_input_engine_hmm_internal_storage_bigram_model_reader
       i18n_input_engine_hmm_internal_storage_data_manager
       testing_bigram_model_writer testing_log_capture testing_memory_chunk_bytes
       testing_scratch_dir)
if(TOLVA_BENCHMARKS)
  # Baseline: the same model in a std::unordered_map keyed by word pair.
  tolva_benchmark(NAME i18n_input_engine_hmm_internal_storage_bigram_model_reader_benchmark
    SRCS bigram_model_reader_benchmark.cc
    DEPS i18n_input_engine_hmm_internal_storage_bigram_model_reader
         testing_bigram_model_writer testing_memory_chunk_bytes)
endif()
