# The LOUDS reverse backoff n-gram readers. ALWAYSLINK: they register in the
# data-model registry.
tolva_library(NAME i18n_input_engine_hmm_internal_storage_louds_reverse_ngram_model_reader
  SRCS louds_reverse_ngram_model_reader.cc
  HDRS louds_reverse_ngram_model_reader.h
  DEPS i18n_input_engine_hmm_internal_storage_louds_ngram_model_reader_base
       i18n_input_engine_hmm_internal_storage_louds_trie i18n_input_schemas_proto absl::flat_hash_set absl::status absl::statusor absl::strings
       compat_absl_log
  ALWAYSLINK)
tolva_test(NAME i18n_input_engine_hmm_internal_storage_louds_reverse_ngram_model_reader_test
  SRCS louds_reverse_ngram_model_reader_test.cc
  DEPS i18n_input_engine_hmm_internal_storage_louds_reverse_ngram_model_reader
       i18n_input_engine_hmm_internal_storage_data_manager
       testing_louds_ngram_model_writer testing_log_capture testing_memory_chunk_bytes
       testing_scratch_dir i18n_input_schemas_proto Threads::Threads)
