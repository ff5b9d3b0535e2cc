# The parameter messages of approximate-map streams.
tolva_proto_library(NAME nlp_approx_map_approx_params_proto
  PROTOS approx_params.proto)
