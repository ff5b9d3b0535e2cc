# The transition-based reorderer over the sort system.
tolva_library(NAME nlp_pomar_components_reordering_sort_mobile_sort_reordering
  SRCS sort_reordering.cc
  HDRS sort_reordering.h
  DEPS nlp_pomar_components_reordering_sort_mobile_sort_transitions
       nlp_pomar_components_dependencies_mobile_parser_features
       nlp_pomar_components_dependencies_mobile_parser_state
       nlp_pomar_components_postags_mobile_simple_pos_tagger
       nlp_pomar_components_common_mobile_embedding_network
       nlp_pomar_components_common_mobile_in_memory_model absl::statusor absl::strings
  PRIVATE_DEPS nlp_pomar_components_common_mobile_embedding_network_proto
       nlp_pomar_components_common_mobile_file_utils
       nlp_pomar_components_common_mobile_messages_proto util_status_builder compat_absl_log)
tolva_test(NAME nlp_pomar_components_reordering_sort_mobile_sort_reordering_test
  SRCS sort_reordering_test.cc
  DEPS nlp_pomar_components_reordering_sort_mobile_sort_reordering
       nlp_pomar_components_common_mobile_file_utils testing_sort_reordering_model
       testing_log_capture)
tolva_benchmark(NAME nlp_pomar_components_reordering_sort_mobile_sort_reordering_benchmark
  SRCS sort_reordering_benchmark.cc
  DEPS nlp_pomar_components_reordering_sort_mobile_sort_reordering
       nlp_pomar_components_common_mobile_file_utils testing_sort_reordering_model)
