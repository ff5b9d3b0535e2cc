tolva_library(NAME testing_token_expander_writer
  SRCS token_expander_writer.cc
  HDRS token_expander_writer.h
  DEPS i18n_input_engine_lib_bit_vector i18n_input_engine_lib_storage_utils i18n_input_schemas_proto
       testing_memory_chunk_bytes absl::endian)
