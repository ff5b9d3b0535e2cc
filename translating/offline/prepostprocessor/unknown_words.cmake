# Which words of a tokenizer's reading the model reads as one unknown piece.
tolva_library(NAME translating_offline_prepostprocessor_unknown_words
  SRCS unknown_words.cc
  HDRS unknown_words.h
  DEPS translating_offline_prepostprocessor_sign_parting absl::span absl::strings
  PRIVATE_DEPS translating_offline_prepostprocessor_unknown_copies util_utf8_grapheme_clusters
               ICU::uc)

tolva_test(NAME translating_offline_prepostprocessor_unknown_words_test
  SRCS unknown_words_test.cc
  DEPS translating_offline_prepostprocessor_unknown_words)
