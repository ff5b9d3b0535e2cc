# Feature types, registries, feature functions and extractors.
tolva_library(NAME nlp_pomar_components_common_mobile_feature_extractor
  SRCS feature_types.cc feature_extractor.cc
  HDRS feature_types.h registry.h feature_extractor.h
  DEPS nlp_pomar_components_common_mobile_fel nlp_pomar_components_common_mobile_task_context
       absl::strings absl::synchronization
  PRIVATE_DEPS strings_log_excerpt)
tolva_test(NAME nlp_pomar_components_common_mobile_feature_extractor_test
  SRCS feature_extractor_test.cc
  DEPS nlp_pomar_components_common_mobile_feature_extractor)
