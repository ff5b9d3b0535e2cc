# Component-spec strings: spec lists, options, data blocks, variables, todos.
tolva_library(NAME nlp_components_component_utilities
  SRCS component_utilities.cc
  HDRS component_utilities.h
  DEPS absl::status absl::statusor absl::strings absl::flat_hash_map absl::flat_hash_set
  PRIVATE_DEPS util_status_builder strings_split strings_log_excerpt compat_absl_log
               PkgConfig::RE2)
tolva_test(NAME nlp_components_component_utilities_test
  SRCS component_utilities_test.cc
  DEPS nlp_components_component_utilities testing_log_capture)
