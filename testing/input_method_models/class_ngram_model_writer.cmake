tolva_library(NAME testing_class_ngram_model_writer
  SRCS class_ngram_model_writer.cc
  HDRS class_ngram_model_writer.h
  DEPS i18n_input_engine_lib_memory_chunk i18n_input_engine_lib_storage_utils
       i18n_input_schemas_proto testing_bigram_model_writer testing_memory_chunk_bytes
       compat_absl_log)
