# Breadth-first look-ups of the forward token and static dictionaries, each
# beside the bare trie of its keys.
tolva_benchmark(NAME i18n_input_engine_hmm_internal_storage_dictionary_bfs_benchmark
  SRCS dictionary_bfs_benchmark.cc
  DEPS i18n_input_engine_hmm_internal_storage_forward_token_dictionary
       i18n_input_engine_hmm_internal_storage_static_dictionary
       i18n_input_engine_hmm_internal_storage_trie_builder
       testing_forward_token_dictionary_writer testing_memory_chunk_bytes)
