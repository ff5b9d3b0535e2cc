# A reader of marisa-trie images of our own (checked by lib/trie_image): the
# LOUDS succinct trie with look-up, reverse look-up and predictive search,
# and the incremental and node-id walks the engine's tries need.
tolva_library(NAME i18n_input_engine_hmm_internal_storage_succinct
  SRCS succinct_trie.cc
  HDRS succinct_trie.h
  DEPS i18n_input_engine_lib_trie_image i18n_input_engine_lib_bit_vector i18n_succinct_rank_select
       absl::status
  PRIVATE_DEPS absl::endian)
tolva_test(NAME i18n_input_engine_hmm_internal_storage_succinct_test
  SRCS succinct_trie_test.cc
  DEPS i18n_input_engine_hmm_internal_storage_succinct PkgConfig::MARISA)
