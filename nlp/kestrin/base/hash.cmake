# Thumbprint, the fingerprint behind the language models' word ids.
tolva_library(NAME nlp_kestrin_base_hash
  SRCS hash.cc
  HDRS hash.h
  DEPS absl::strings)

tolva_test(NAME nlp_kestrin_base_hash_test
  SRCS hash_test.cc
  DEPS nlp_kestrin_base_hash absl::random_random)
