# The decoding chart with its reordering zones, the search's view of those
# zones, the rest-cost estimate and the decoder specification.
tolva_proto_library(NAME nlp_kestrin_mt_chart_proto PROTOS chart.proto)
tolva_proto_library(NAME nlp_kestrin_mt_chart_messages_proto PROTOS chart_messages.proto ALWAYSLINK
  DEPS nlp_kestrin_mt_chart_proto nlp_kestrin_mt_phrase_tablet_proto schemas_graph_proto)
tolva_proto_library(NAME nlp_kestrin_mt_decoder_spec_proto PROTOS decoder_spec.proto
  DEPS nlp_kestrin_mt_ff_spec_proto)

tolva_library(NAME nlp_kestrin_mt_chart
  SRCS chart.cc chart_serialization.cc rift.cc
  HDRS chart.h rift.h
  DEPS nlp_kestrin_mt_chart_proto nlp_kestrin_mt_chart_messages_proto nlp_kestrin_mt_phrase_tablet
       nlp_kestrin_base_graph
       absl::status absl::span
  PRIVATE_DEPS nlp_kestrin_nlp_config util_qtl_map_util absl::strings compat_absl_log)

tolva_library(NAME nlp_kestrin_mt_rest_cost
  SRCS rest_cost.cc
  HDRS rest_cost.h
  DEPS nlp_kestrin_mt_chart nlp_kestrin_mt_decoder_spec_proto
  PRIVATE_DEPS nlp_kestrin_base_matrix absl::flat_hash_map compat_absl_log)

tolva_test(NAME nlp_kestrin_mt_chart_test
  SRCS chart_test.cc chart_serialization_test.cc rest_cost_test.cc decoder_spec_test.cc
  DEPS nlp_kestrin_mt_chart nlp_kestrin_mt_rest_cost nlp_kestrin_mt_decoder_spec_proto
       testing_phrase_tablet_builder)

tolva_benchmark(NAME nlp_kestrin_mt_chart_benchmark
  SRCS chart_benchmark.cc
  DEPS nlp_kestrin_mt_chart nlp_kestrin_mt_rest_cost testing_phrase_tablet_builder)
