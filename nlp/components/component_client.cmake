# Client components and their factory with the service map.
tolva_library(NAME nlp_components_component_client
  SRCS component_client.cc component_client_factory.cc
  HDRS component_client.h component_client_factory.h
  DEPS nlp_components_component_factory nlp_components_component_factory_class
       nlp_components_component_spec
       nlp_common_nlp_component_registrar absl::status absl::statusor absl::strings
       absl::synchronization
  PRIVATE_DEPS util_status_builder compat_absl_log)

tolva_test(NAME nlp_components_component_client_test
  SRCS component_client_test.cc
  DEPS nlp_components_component_client testing_log_capture compat_absl_log)
