# The dictionary, dictionary-builder and trie interfaces, the builder
# registry and the helpers the dictionaries share.
tolva_library(NAME i18n_input_engine_hmm_public_dictionary_interface
  SRCS dictionary_interface.cc
  HDRS dictionary_interface.h dictionary_builder_interface.h dictionary_utils.h
       mutable_dictionary_interface.h trie_interface.h
  DEPS i18n_input_engine_hmm_public_token_dictionary_interface
       i18n_input_engine_hmm_public_data_model_interface
       i18n_input_engine_hmm_lib_lattice i18n_input_engine_lib_storage_utils
       i18n_input_engine_lib_memory_chunk base_callback i18n_input_schemas_proto util_registration
       util_hash absl::strings compat_absl_log)
