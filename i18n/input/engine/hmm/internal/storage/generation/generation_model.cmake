# The generation model: every word dictionary of a dictionary-data setting
# looked up as one, depth-first and breadth-first.
tolva_library(NAME i18n_input_engine_hmm_internal_storage_generation_model
  SRCS generation_model.cc generation_model_iterators.cc generation_model_bfs.cc
  HDRS generation_model.h
  DEPS i18n_input_engine_hmm_public_generation_model_interface
       i18n_input_engine_hmm_public_dictionary_interface
       i18n_input_engine_hmm_internal_storage_word_score_interpolator
       i18n_input_engine_hmm_internal_storage_user_dictionary
       i18n_input_engine_hmm_internal_storage_data_manager
       i18n_input_engine_hmm_internal_storage_setting_client
       i18n_input_engine_hmm_internal_storage_quantizer
       i18n_input_engine_lib_storage_utils i18n_input_schemas_proto absl::strings
       absl::synchronization compat_absl_log)
tolva_test(NAME i18n_input_engine_hmm_internal_storage_generation_model_test
  SRCS generation_model_test.cc
  DEPS i18n_input_engine_hmm_internal_storage_generation_model
       i18n_input_engine_hmm_internal_storage_static_dictionary
       i18n_input_engine_hmm_internal_storage_setting_manager
       testing_log_capture testing_memory_chunk_bytes testing_token_trie_writer
       testing_word_dictionary_images i18n_input_schemas_proto absl::strings)
# Token pushes with entry preparation over a system and a user dictionary of
# 20k entries, beside the two dictionaries' own key iterators.
tolva_benchmark(NAME i18n_input_engine_hmm_internal_storage_generation_model_benchmark
  SRCS generation_model_benchmark.cc
  DEPS i18n_input_engine_hmm_internal_storage_generation_model
       i18n_input_engine_hmm_internal_storage_static_dictionary
       i18n_input_engine_hmm_internal_storage_setting_manager
       testing_memory_chunk_bytes testing_token_trie_writer i18n_input_schemas_proto)
