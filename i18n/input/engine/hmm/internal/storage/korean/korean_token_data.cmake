# Korean letter model: jamo tables and helpers, the persisted jamo
# combiners and the syllable-building token state.
tolva_library(NAME i18n_input_engine_hmm_internal_storage_korean_token_data
  SRCS korean_data_utils.cc korean_jamo_combiner.cc korean_token_data.cc
  HDRS korean_data_utils.h korean_jamo_combiner.h korean_token_data.h
  DEPS i18n_input_engine_hmm_internal_storage_string_utils
       i18n_input_engine_hmm_public_token_dictionary_interface
       i18n_input_engine_hmm_public_token_value i18n_input_engine_hmm_public_token_utils
       i18n_input_engine_hmm_lib_lattice i18n_input_engine_lib_memory_chunk
       i18n_input_engine_lib_storage_utils i18n_input_schemas_proto absl::strings)
tolva_test(NAME i18n_input_engine_hmm_internal_storage_korean_token_data_test
  SRCS korean_data_utils_test.cc korean_jamo_combiner_test.cc korean_token_data_test.cc
  DEPS i18n_input_engine_hmm_internal_storage_korean_token_data testing_memory_chunk_bytes)
