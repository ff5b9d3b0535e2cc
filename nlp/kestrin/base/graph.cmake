# The graph and hypergraph containers over schemas/graph.proto, and the
# dense matrix with its message.
tolva_proto_library(NAME nlp_kestrin_base_matrix_proto PROTOS matrix.proto)

tolva_library(NAME nlp_kestrin_base_graph
  SRCS graph.cc
  HDRS graph.h
  DEPS schemas_graph_proto absl::flat_hash_map absl::flat_hash_set absl::status
       absl::strings compat_absl_log)

tolva_library(NAME nlp_kestrin_base_matrix
  HDRS matrix.h
  DEPS compat_absl_log)

tolva_test(NAME nlp_kestrin_base_graph_test
  SRCS graph_test.cc matrix_test.cc
  DEPS nlp_kestrin_base_graph nlp_kestrin_base_matrix nlp_kestrin_base_matrix_proto)
