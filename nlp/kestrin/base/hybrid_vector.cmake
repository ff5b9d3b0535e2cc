# The hybrid dense and sparse feature vector, its messages and numeric helpers.
tolva_proto_library(NAME nlp_kestrin_base_hybrid_vector_proto PROTOS hybrid_vector.proto)

tolva_library(NAME nlp_kestrin_base_hybrid_vector
  SRCS hybrid_vector.cc
  HDRS hybrid_vector.h
  DEPS nlp_kestrin_base_hybrid_vector_proto compat_absl_log)

tolva_test(NAME nlp_kestrin_base_hybrid_vector_test
  SRCS hybrid_vector_test.cc
  DEPS nlp_kestrin_base_hybrid_vector)

tolva_benchmark(NAME nlp_kestrin_base_hybrid_vector_benchmark
  SRCS hybrid_vector_benchmark.cc
  DEPS nlp_kestrin_base_hybrid_vector)
