tolva_library(NAME testing_memory_chunk_bytes
  HDRS memory_chunk_bytes.h
  DEPS i18n_input_engine_lib_memory_chunk absl::strings)
