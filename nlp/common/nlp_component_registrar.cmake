# The component registrar: creators of component classes by group and name.
tolva_library(NAME nlp_common_nlp_component_registrar
  SRCS nlp_component_registrar.cc
  HDRS nlp_component_registrar.h
  DEPS absl::status absl::statusor absl::strings
  PRIVATE_DEPS base_call_once util_status_builder compat_absl_log absl::synchronization)
tolva_test(NAME nlp_common_nlp_component_registrar_test
  SRCS nlp_component_registrar_test.cc
  DEPS nlp_common_nlp_component_registrar testing_log_capture)
