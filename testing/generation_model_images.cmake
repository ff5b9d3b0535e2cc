tolva_library(NAME testing_generation_model_images
  SRCS generation_model_images.cc
  HDRS generation_model_images.h
  DEPS i18n_input_engine_hmm_internal_storage_static_dictionary
       i18n_input_engine_hmm_internal_storage_data_manager
       i18n_input_engine_hmm_internal_storage_setting_manager testing_token_trie_writer
       testing_memory_chunk_bytes i18n_input_schemas_proto)
