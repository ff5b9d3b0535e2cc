# Component factories: components created from spec texts, kept by spec and
# short name; the shared-component table.
tolva_library(NAME nlp_components_component_factory
  SRCS component_factory.cc
  HDRS component_factory.h
  DEPS nlp_components_component_factory_class nlp_common_nlp_component_registrar
       nlp_components_component_spec absl::flat_hash_map absl::status absl::statusor
       absl::strings absl::synchronization
  PRIVATE_DEPS nlp_components_component_utilities strings_ascii_case util_status_builder
       compat_absl_log)

tolva_test(NAME nlp_components_component_factory_test
  SRCS component_factory_test.cc
  DEPS nlp_components_component_factory testing_log_capture compat_absl_log)
