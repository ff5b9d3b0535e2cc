# The token-dictionary and token-encoding interfaces and the keyboard
# decoder's lexicon walk.
tolva_library(NAME i18n_input_engine_hmm_public_token_dictionary_interface
  SRCS token_dictionary_interface.cc
  HDRS token_dictionary_interface.h token_encoding_interface.h lexicon_interface.h
  DEPS i18n_input_engine_hmm_public_data_model_interface i18n_input_engine_hmm_public_token_value
       i18n_input_engine_hmm_internal_storage_trie i18n_input_engine_hmm_lib_lattice
       i18n_input_engine_lib_memory_chunk util_registration absl::strings)
