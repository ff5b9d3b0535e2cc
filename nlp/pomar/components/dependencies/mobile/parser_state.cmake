# The parser state, the transition-system base and its registry.
tolva_library(NAME nlp_pomar_components_dependencies_mobile_parser_state
  SRCS parser_state.cc
  HDRS parser_state.h parser_transitions.h
  DEPS nlp_pomar_components_common_mobile_messages_proto
       nlp_pomar_components_common_mobile_feature_extractor
       nlp_pomar_components_common_mobile_task_context
  PRIVATE_DEPS compat_absl_log)
tolva_test(NAME nlp_pomar_components_dependencies_mobile_parser_state_test
  SRCS parser_state_test.cc
  DEPS nlp_pomar_components_dependencies_mobile_parser_state testing_log_capture)
