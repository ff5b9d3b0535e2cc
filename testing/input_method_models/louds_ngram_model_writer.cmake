tolva_library(NAME testing_louds_ngram_model_writer
  SRCS louds_ngram_model_writer.cc
  HDRS louds_ngram_model_writer.h
  DEPS i18n_input_engine_hmm_storage i18n_input_engine_lib_bit_vector
       i18n_input_engine_lib_storage_utils i18n_input_schemas_proto testing_memory_chunk_bytes
       compat_absl_log)
