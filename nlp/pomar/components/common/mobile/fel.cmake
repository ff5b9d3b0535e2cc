# The feature-extraction language: descriptors, parser and writer.
tolva_library(NAME nlp_pomar_components_common_mobile_fel
  SRCS feature_descriptors.cc fel_parser.cc
  HDRS feature_descriptors.h fel_parser.h
  DEPS absl::strings
  PRIVATE_DEPS nlp_pomar_components_common_mobile_task_context)
tolva_test(NAME nlp_pomar_components_common_mobile_fel_test
  SRCS fel_parser_test.cc
  DEPS nlp_pomar_components_common_mobile_fel)
