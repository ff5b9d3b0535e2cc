# Annotations of candidate strings. ALWAYSLINK: it registers in the
# data-model registry.
tolva_library(NAME i18n_input_engine_hmm_internal_storage_annotation_dictionary
  SRCS annotation_dictionary.cc
  HDRS annotation_dictionary.h
  DEPS i18n_input_engine_hmm_public_data_model_interface i18n_input_engine_lib_memory_chunk
       i18n_input_engine_lib_storage_utils absl::flat_hash_map absl::statusor absl::strings
  ALWAYSLINK)
tolva_test(NAME i18n_input_engine_hmm_internal_storage_annotation_dictionary_test
  SRCS annotation_dictionary_test.cc
  DEPS i18n_input_engine_hmm_internal_storage_annotation_dictionary
       i18n_input_engine_hmm_internal_storage_data_manager
       testing_annotation_dictionary_writer testing_memory_chunk_bytes)
