# Phrase tablets for the tests, benchmarks and fuzz seeds of the phrase-based
# decoder.
tolva_library(NAME testing_phrase_tablet_builder
  SRCS phrase_tablet_builder.cc
  HDRS phrase_tablet_builder.h
  DEPS nlp_kestrin_mt_phrase_tablet nlp_kestrin_mt_chart
  PRIVATE_DEPS absl::strings)
