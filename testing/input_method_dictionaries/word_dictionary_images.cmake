tolva_library(NAME testing_word_dictionary_images
  SRCS word_dictionary_images.cc
  HDRS word_dictionary_images.h
  DEPS i18n_input_engine_hmm_storage i18n_input_engine_hmm_public_dictionary_interface
       testing_memory_chunk_bytes testing_token_trie_writer)
