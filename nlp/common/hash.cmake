# Thumbprint, the fingerprint behind the language models' word ids.
tolva_library(NAME nlp_common_hash
  SRCS hash.cc
  HDRS hash.h
  DEPS absl::strings)

tolva_test(NAME nlp_common_hash_test
  SRCS hash_test.cc
  DEPS nlp_common_hash absl::random_random)
