# The graph or lattice message that kestrin's graphs and the decoder
# exchange carry. The fast form: graphs are parsed and copied in bulk.
tolva_proto_library(NAME schemas_graph_proto PROTOS graph.proto SPEED)
