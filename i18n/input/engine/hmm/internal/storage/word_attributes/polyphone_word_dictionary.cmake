# The polyphone word dictionary's interface.
tolva_library(NAME i18n_input_engine_hmm_internal_storage_polyphone_word_dictionary_interface
  HDRS polyphone_word_dictionary_interface.h
  DEPS i18n_input_engine_hmm_public_data_model_interface i18n_input_engine_lib_storage_utils)
# The stored polyphone word dictionary. ALWAYSLINK: it registers in the
# data-model registry.
tolva_library(NAME i18n_input_engine_hmm_internal_storage_base_polyphone_word_dictionary
  SRCS base_polyphone_word_dictionary.cc
  HDRS base_polyphone_word_dictionary.h
  DEPS i18n_input_engine_hmm_internal_storage_polyphone_word_dictionary_interface
       i18n_input_engine_lib_memory_chunk i18n_input_engine_lib_storage_utils
       i18n_input_schemas_proto absl::status absl::statusor absl::strings absl::endian
       compat_absl_log
  ALWAYSLINK)
tolva_test(NAME i18n_input_engine_hmm_internal_storage_base_polyphone_word_dictionary_test
  SRCS base_polyphone_word_dictionary_test.cc
  DEPS i18n_input_engine_hmm_internal_storage_base_polyphone_word_dictionary
       i18n_input_engine_hmm_internal_storage_data_manager
       testing_polyphone_word_dictionary_writer testing_memory_chunk_bytes i18n_input_schemas_proto)
