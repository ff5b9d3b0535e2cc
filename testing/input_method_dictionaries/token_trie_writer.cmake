tolva_library(NAME testing_token_trie_writer
  SRCS token_trie_writer.cc
  HDRS token_trie_writer.h
  DEPS i18n_input_engine_hmm_storage i18n_input_engine_hmm_public_token_utils
       i18n_input_engine_lib_storage_utils testing_memory_chunk_bytes absl::strings)
