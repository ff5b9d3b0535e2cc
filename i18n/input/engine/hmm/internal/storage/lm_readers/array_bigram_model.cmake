# The dense-array bigram reader for small vocabularies. ALWAYSLINK: it
# registers in the data-model registry.
tolva_library(NAME i18n_input_engine_hmm_internal_storage_array_bigram_model_reader
  SRCS array_bigram_model_reader.cc
  HDRS array_bigram_model_reader.h
  DEPS i18n_input_engine_hmm_internal_storage_word_id_table
       i18n_input_engine_hmm_internal_storage_language_model_reader_base
       i18n_input_engine_hmm_internal_storage_quantizer
       absl::status absl::statusor absl::strings
  ALWAYSLINK)
tolva_test(NAME i18n_input_engine_hmm_internal_storage_array_bigram_model_reader_test
  SRCS array_bigram_model_reader_test.cc
  DEPS i18n_input_engine_hmm_internal_storage_array_bigram_model_reader
       i18n_input_engine_hmm_internal_storage_data_manager
       testing_array_bigram_model_writer testing_memory_chunk_bytes)
