tolva_library(NAME testing_user_dictionary_writer
  SRCS user_dictionary_writer.cc
  HDRS user_dictionary_writer.h
  DEPS i18n_input_engine_hmm_internal_storage_user_dictionary
       i18n_input_engine_hmm_internal_storage_mutable_dictionary
       i18n_input_engine_hmm_internal_storage_dictionary_builder_factory
       i18n_input_engine_hmm_internal_storage_payload_encoder
       i18n_input_engine_lib_storage_utils testing_memory_chunk_bytes testing_token_trie_writer)
