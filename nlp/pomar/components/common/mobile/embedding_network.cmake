# The embedding network, its parameters and their message.
tolva_proto_library(NAME nlp_pomar_components_common_mobile_embedding_network_proto
  PROTOS embedding_network.proto
  DEPS nlp_pomar_components_common_mobile_messages_proto)
tolva_library(NAME nlp_pomar_components_common_mobile_embedding_network
  SRCS embedding_network_params.cc embedding_network_params_from_proto.cc embedding_network.cc
  HDRS embedding_network_params.h embedding_network_params_from_proto.h embedding_network.h
  DEPS nlp_pomar_components_common_mobile_embedding_network_proto
       nlp_pomar_components_common_mobile_messages_proto
       nlp_pomar_components_common_mobile_feature_extractor
       nlp_pomar_components_common_mobile_task_context)
tolva_test(NAME nlp_pomar_components_common_mobile_embedding_network_test
  SRCS embedding_network_test.cc
  DEPS nlp_pomar_components_common_mobile_embedding_network)
# Baseline: Eigen's float matrix-vector products of the same shape.
if(TOLVA_BENCHMARKS AND NOT TARGET Eigen3::Eigen)
  find_package(Eigen3 3.3 REQUIRED NO_MODULE)
endif()
tolva_benchmark(NAME nlp_pomar_components_common_mobile_embedding_network_benchmark
  SRCS embedding_network_benchmark.cc
  DEPS nlp_pomar_components_common_mobile_embedding_network Eigen3::Eigen)
