# The decoder's registry of products made by name and alias.
tolva_library(NAME nlp_kestrin_base_registerer
  HDRS registerer.h
  DEPS absl::base absl::node_hash_map absl::strings absl::synchronization compat_absl_log)

tolva_test(NAME nlp_kestrin_base_registerer_test
  SRCS registerer_test.cc
  DEPS nlp_kestrin_base_registerer)
