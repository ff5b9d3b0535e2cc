# The translation graph: the search lattice with coverages, phrase pairs,
# spans and feature names, and its messages.
tolva_proto_library(NAME nlp_kestrin_mt_mt_graph_proto PROTOS mt_graph.proto ALWAYSLINK
  DEPS schemas_graph_proto nlp_kestrin_mt_phrase_tablet_proto
       nlp_kestrin_nlp_nlp_graph_proto)

tolva_library(NAME nlp_kestrin_mt_mt_graph
  SRCS mt_graph.cc
  HDRS mt_graph.h
  DEPS nlp_kestrin_mt_mt_graph_proto nlp_kestrin_mt_phrase_tablet nlp_kestrin_nlp_nlp_graph
       absl::status
  PRIVATE_DEPS absl::flat_hash_set absl::strings compat_absl_log)

tolva_test(NAME nlp_kestrin_mt_mt_graph_test
  SRCS mt_graph_test.cc
  DEPS nlp_kestrin_mt_mt_graph)
