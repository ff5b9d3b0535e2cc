# The NLP lattice: its node and edge items, its messages, the hooks that
# nest them in the generic graph messages, and its search algorithms.
tolva_proto_library(NAME nlp_kestrin_nlp_nlp_graph_proto PROTOS nlp_graph.proto ALWAYSLINK
  DEPS schemas_graph_proto nlp_kestrin_base_hybrid_vector_proto)

tolva_library(NAME nlp_kestrin_nlp_nlp_graph
  SRCS nlp_graph.cc nlp_graph_algorithms.cc
  HDRS nlp_graph.h
  DEPS nlp_kestrin_nlp_nlp_graph_proto nlp_kestrin_base_graph nlp_kestrin_base_hybrid_vector
       absl::strings
  PRIVATE_DEPS util_hash absl::flat_hash_set compat_absl_log)

tolva_test(NAME nlp_kestrin_nlp_nlp_graph_test
  SRCS nlp_graph_test.cc nlp_graph_algorithms_test.cc
  DEPS nlp_kestrin_nlp_nlp_graph)
