# The sort system, its state and features; they register themselves.
tolva_library(NAME nlp_pomar_components_reordering_sort_mobile_sort_transitions
  SRCS sort_transitions.cc sort_features.cc
  HDRS sort_transitions.h sort_features.h
  DEPS nlp_pomar_components_dependencies_mobile_parser_state
       nlp_pomar_components_dependencies_mobile_parser_features
       nlp_pomar_components_common_mobile_messages_proto
  PRIVATE_DEPS compat_absl_log
  ALWAYSLINK)
tolva_test(NAME nlp_pomar_components_reordering_sort_mobile_sort_transitions_test
  SRCS sort_transitions_test.cc sort_features_test.cc
  DEPS nlp_pomar_components_reordering_sort_mobile_sort_transitions testing_log_capture)
