tolva_library(NAME testing_token_expander_checks
  SRCS token_expander_checks.cc
  HDRS token_expander_checks.h
  DEPS i18n_input_engine_hmm_storage i18n_input_engine_hmm_public_token_value
       testing_memory_chunk_bytes testing_token_trie_writer absl::statusor GTest::gtest GTest::gmock)
