tolva_library(NAME testing_token_dictionary_images
  SRCS token_dictionary_images.cc
  HDRS token_dictionary_images.h
  DEPS i18n_input_engine_hmm_storage testing_token_trie_writer
       testing_forward_token_dictionary_writer testing_memory_chunk_bytes
       i18n_input_engine_lib_storage_utils)
