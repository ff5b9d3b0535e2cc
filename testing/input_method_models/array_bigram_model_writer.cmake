tolva_library(NAME testing_array_bigram_model_writer
  SRCS array_bigram_model_writer.cc
  HDRS array_bigram_model_writer.h
  DEPS i18n_input_engine_hmm_storage i18n_input_engine_lib_memory_chunk
       i18n_input_engine_lib_storage_utils testing_memory_chunk_bytes compat_absl_log)
