# Spec objects: type, short name, id, options and reserved options of a spec.
tolva_library(NAME nlp_components_component_spec
  SRCS component_spec.cc
  HDRS component_spec.h
  DEPS nlp_components_component_utilities absl::status absl::statusor absl::strings
       absl::flat_hash_map absl::flat_hash_set
  PRIVATE_DEPS util_status_builder strings_numbers)
tolva_test(NAME nlp_components_component_spec_test
  SRCS component_spec_test.cc
  DEPS nlp_components_component_spec)
