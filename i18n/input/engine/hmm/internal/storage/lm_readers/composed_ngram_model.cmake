# The composed n-gram reader: a main language model with ancillary models
# over word-id ranges. ALWAYSLINK: it registers in the data-model registry.
tolva_library(NAME i18n_input_engine_hmm_internal_storage_composed_ngram_model_reader
  SRCS composed_ngram_model_reader.cc
  HDRS composed_ngram_model_reader.h
  DEPS i18n_input_engine_hmm_internal_storage_bigram_model_reader
       i18n_input_engine_hmm_internal_storage_language_model_reader_base
       i18n_input_engine_hmm_internal_storage_word_id_table
       i18n_input_engine_hmm_internal_storage_data_manager
       i18n_input_engine_lib_memory_chunk i18n_input_schemas_proto
       absl::inlined_vector absl::status absl::statusor absl::strings compat_absl_log
  ALWAYSLINK)
tolva_test(NAME i18n_input_engine_hmm_internal_storage_composed_ngram_model_reader_test
  SRCS composed_ngram_model_reader_test.cc
  DEPS i18n_input_engine_hmm_internal_storage_composed_ngram_model_reader
       i18n_input_engine_hmm_internal_storage_louds_ngram_model_reader
       i18n_input_engine_hmm_internal_storage_data_manager
       testing_composed_ngram_model_writer testing_bigram_model_writer
       testing_louds_ngram_model_writer testing_log_capture testing_memory_chunk_bytes
       i18n_input_schemas_proto)
