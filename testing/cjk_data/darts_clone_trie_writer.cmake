tolva_library(NAME testing_darts_clone_trie_writer
  SRCS darts_clone_trie_writer.cc
  HDRS darts_clone_trie_writer.h
  DEPS i18n_input_engine_hmm_storage compat_darts_clone_test_builder util_hash absl::strings)
