# The legacy recurrent decoder: its options message and settings structs, the
# 8-bit cells and attention, the graph decoder over the weight blob, and the
# greedy and length-bucketed batch searches.
if(NOT TARGET Eigen3::Eigen)
  find_package(Eigen3 3.3 REQUIRED NO_MODULE)
endif()

tolva_proto_library(NAME nlp_parlux_nmt_decoder_options_proto PROTOS nmt_decoder_options.proto)

tolva_library(NAME nlp_parlux_nmt_decoder_offline_decoder_specs
  SRCS offline_decoder_specs.cc
  HDRS offline_decoder_specs.h
  PRIVATE_DEPS nlp_parlux_nmt_decoder_options_proto)

# Eigen is in its header: only the decoder's own sources include it.
tolva_library(NAME nlp_parlux_nmt_decoder_offline_inference_util
  SRCS offline_inference_util.cc
  HDRS offline_inference_util.h
  DEPS nlp_parlux_nmt_decoder_eight_bit_gemm Eigen3::Eigen absl::span compat_absl_log)

tolva_library(NAME nlp_parlux_nmt_decoder_offline_graph_decoder
  SRCS offline_graph_decoder_eigen.cc
  HDRS offline_graph_decoder_eigen.h
  DEPS nlp_parlux_nmt_decoder_offline_inference_util nlp_parlux_nmt_decoder_offline_decoder_specs
       absl::status absl::statusor absl::span
  PRIVATE_DEPS absl::strings compat_absl_log)

# What the front end includes: no Eigen, no gemmlowp.
tolva_library(NAME nlp_parlux_nmt_decoder_offline_batch_decoder
  SRCS offline_greedy_decoder_eigen.cc offline_batch_decoder_eigen.cc
  HDRS offline_greedy_decoder_eigen.h offline_batch_decoder_eigen.h
  DEPS nlp_parlux_nmt_decoder_offline_decoder_specs nlp_parlux_decode_out
       absl::status absl::statusor absl::span absl::strings
  PRIVATE_DEPS nlp_parlux_nmt_decoder_offline_graph_decoder nlp_parlux_nmt_decoder_vocab
       thread_thread_pool absl::synchronization compat_absl_log)

tolva_test(NAME nlp_parlux_nmt_decoder_offline_decoder_test
  SRCS offline_decoder_specs_test.cc offline_inference_util_test.cc
       offline_graph_decoder_eigen_test.cc offline_batch_decoder_eigen_test.cc
  DEPS nlp_parlux_nmt_decoder_options_proto nlp_parlux_nmt_decoder_offline_decoder_specs
       nlp_parlux_nmt_decoder_offline_inference_util nlp_parlux_nmt_decoder_offline_graph_decoder
       nlp_parlux_nmt_decoder_offline_batch_decoder nlp_parlux_nmt_decoder_vocab
       testing_nmt_graph_writer thread_thread_pool absl::strings)

tolva_benchmark(NAME nlp_parlux_nmt_decoder_offline_graph_decoder_benchmark
  SRCS offline_graph_decoder_eigen_benchmark.cc
  DEPS nlp_parlux_nmt_decoder_offline_graph_decoder testing_nmt_graph_writer)
