# The NLP hypergraph: hyperedges with rules, its message, the conversion of
# lattices, its search algorithms and the lazy k-best derivation search.
tolva_proto_library(NAME nlp_kestrin_nlp_nlp_hypergraph_proto PROTOS nlp_hypergraph.proto
  ALWAYSLINK
  DEPS schemas_graph_proto nlp_kestrin_base_hybrid_vector_proto
       nlp_kestrin_nlp_rule_proto)

tolva_library(NAME nlp_kestrin_nlp_nlp_hypergraph
  SRCS nlp_hypergraph.cc kbest.cc
  HDRS nlp_hypergraph.h kbest.h
  DEPS nlp_kestrin_nlp_nlp_hypergraph_proto nlp_kestrin_nlp_nlp_graph nlp_kestrin_nlp_rule
       nlp_kestrin_base_graph nlp_kestrin_base_hybrid_vector absl::flat_hash_set absl::span
       absl::strings
  PRIVATE_DEPS util_hash util_qtl_map_util absl::flat_hash_map absl::function_ref
               compat_absl_log)

tolva_test(NAME nlp_kestrin_nlp_nlp_hypergraph_test
  SRCS nlp_hypergraph_test.cc kbest_test.cc
  DEPS nlp_kestrin_nlp_nlp_hypergraph)

tolva_benchmark(NAME nlp_kestrin_nlp_nbest_benchmark
  SRCS nbest_benchmark.cc
  DEPS nlp_kestrin_nlp_nlp_hypergraph)
