# The generation model's breadth-first look-up over built static and user
# dictionaries.
tolva_test(NAME i18n_input_engine_hmm_internal_storage_generation_model_bfs_test
  SRCS generation_model_bfs_test.cc
  DEPS i18n_input_engine_hmm_internal_storage_generation_model
       i18n_input_engine_hmm_internal_storage_static_dictionary
       i18n_input_engine_hmm_internal_storage_user_dictionary
       testing_memory_chunk_bytes testing_token_trie_writer)
tolva_benchmark(NAME i18n_input_engine_hmm_internal_storage_generation_model_bfs_benchmark
  SRCS generation_model_bfs_benchmark.cc
  DEPS i18n_input_engine_hmm_internal_storage_generation_model
       i18n_input_engine_hmm_internal_storage_static_dictionary
       i18n_input_engine_hmm_internal_storage_user_dictionary
       testing_memory_chunk_bytes testing_token_trie_writer absl::strings)
