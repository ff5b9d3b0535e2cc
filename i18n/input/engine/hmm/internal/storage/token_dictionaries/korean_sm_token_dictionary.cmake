# The Korean state-machine token dictionary. ALWAYSLINK: it registers in
# the data-model registry.
tolva_library(NAME i18n_input_engine_hmm_internal_storage_korean_sm_token_dictionary
  SRCS korean_sm_token_dictionary.cc
  HDRS korean_sm_token_dictionary.h
  DEPS i18n_input_engine_hmm_internal_storage_korean_token_data
       i18n_input_engine_hmm_internal_storage_token_dictionaries
       i18n_input_engine_hmm_internal_storage_string_utils
       i18n_input_engine_hmm_public_token_dictionary_interface
       i18n_input_engine_hmm_public_token_value i18n_input_engine_hmm_public_token_utils
       i18n_input_engine_lib_storage_utils i18n_input_schemas_proto util_registration
       absl::status absl::statusor absl::strings compat_absl_log
  ALWAYSLINK)
tolva_test(NAME i18n_input_engine_hmm_internal_storage_korean_sm_token_dictionary_test
  SRCS korean_sm_token_dictionary_test.cc
  DEPS i18n_input_engine_hmm_internal_storage_korean_sm_token_dictionary
       testing_korean_sm_token_dictionary_writer testing_log_capture testing_memory_chunk_bytes
       i18n_input_schemas_proto)
# Keys through the dictionary's iterator (Add and PrepareEntries) on 1,000
# typed words, beside the syllable state alone fed the same keys.
tolva_benchmark(NAME i18n_input_engine_hmm_internal_storage_korean_sm_token_dictionary_benchmark
  SRCS korean_sm_token_dictionary_benchmark.cc
  DEPS i18n_input_engine_hmm_internal_storage_korean_sm_token_dictionary
       i18n_input_engine_hmm_internal_storage_korean_token_data
       testing_korean_sm_token_dictionary_writer i18n_input_schemas_proto)
