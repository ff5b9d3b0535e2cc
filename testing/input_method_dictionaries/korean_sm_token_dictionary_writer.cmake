tolva_library(NAME testing_korean_sm_token_dictionary_writer
  SRCS korean_sm_token_dictionary_writer.cc
  HDRS korean_sm_token_dictionary_writer.h
  DEPS i18n_input_engine_hmm_internal_storage_korean_sm_token_dictionary
       i18n_input_engine_hmm_internal_storage_korean_token_data
       i18n_input_engine_hmm_internal_storage_string_utils i18n_input_engine_lib_storage_utils
       testing_memory_chunk_bytes)
