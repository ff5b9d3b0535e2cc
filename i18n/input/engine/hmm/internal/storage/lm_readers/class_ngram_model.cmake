# The class n-gram reader over an internal class bigram model. ALWAYSLINK: it
# registers in the data-model registry.
tolva_library(NAME i18n_input_engine_hmm_internal_storage_class_ngram_model_reader
  SRCS class_ngram_model_reader.cc
  HDRS class_ngram_model_reader.h
  DEPS i18n_input_engine_hmm_internal_storage_bigram_model_reader
       i18n_input_engine_hmm_internal_storage_language_model_reader_base
       i18n_input_engine_hmm_internal_storage_quantizer
       i18n_input_engine_hmm_internal_storage_word_id_table
       i18n_input_engine_lib_memory_chunk i18n_input_engine_lib_storage_utils
       i18n_input_schemas_proto absl::status absl::statusor absl::strings compat_absl_log
  ALWAYSLINK)
tolva_test(NAME i18n_input_engine_hmm_internal_storage_class_ngram_model_reader_test
  SRCS class_ngram_model_reader_test.cc
  DEPS i18n_input_engine_hmm_internal_storage_class_ngram_model_reader
       i18n_input_engine_hmm_internal_storage_data_manager
       testing_class_ngram_model_writer testing_bigram_model_writer testing_memory_chunk_bytes
       i18n_input_schemas_proto)
