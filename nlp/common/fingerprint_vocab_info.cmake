# The vocabulary record of a fingerprinted language model, which the word-id
# maps read and the language models carry.
tolva_proto_library(NAME nlp_common_fingerprint_vocab_info_proto
  PROTOS fingerprint_vocab_info.proto)
