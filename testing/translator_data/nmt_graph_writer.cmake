# Graph blobs and vocabularies of the legacy recurrent decoder, for tests,
# benchmarks and fuzz seeds.
tolva_library(NAME testing_nmt_graph_writer
  SRCS nmt_graph_writer.cc
  HDRS nmt_graph_writer.h
  PRIVATE_DEPS nlp_parlux_nmt_decoder_offline_inference_util)
