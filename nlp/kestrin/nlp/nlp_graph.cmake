# The NLP lattice: its node and edge items, its messages and the hooks that
# nest them in the generic graph messages.
tolva_proto_library(NAME nlp_kestrin_nlp_nlp_graph_proto PROTOS nlp_graph.proto ALWAYSLINK
  DEPS nlp_kestrin_base_graph_proto nlp_kestrin_base_hybrid_vector_proto)

tolva_library(NAME nlp_kestrin_nlp_nlp_graph
  SRCS nlp_graph.cc
  HDRS nlp_graph.h
  DEPS nlp_kestrin_nlp_nlp_graph_proto nlp_kestrin_base_graph nlp_kestrin_base_hybrid_vector)

tolva_test(NAME nlp_kestrin_nlp_nlp_graph_test
  SRCS nlp_graph_test.cc
  DEPS nlp_kestrin_nlp_nlp_graph)
