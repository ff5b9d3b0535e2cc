# The plain-text word-piece vocabulary of the neural translation models.
tolva_library(NAME nlp_parlux_nmt_decoder_vocab
  SRCS vocab.cc
  HDRS vocab.h
  DEPS absl::flat_hash_map absl::flat_hash_set absl::status absl::statusor absl::span
       absl::strings
  PRIVATE_DEPS compat_absl_log compat_sentencepiece_vocabulary_entry)

tolva_test(NAME nlp_parlux_nmt_decoder_vocab_test
  SRCS vocab_test.cc
  DEPS nlp_parlux_nmt_decoder_vocab)
