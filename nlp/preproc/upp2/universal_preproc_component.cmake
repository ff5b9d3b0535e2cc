# The base of the universal preprocessor's rule components and their factory.
tolva_library(NAME nlp_preproc_upp2_universal_preproc_component
  SRCS universal_preproc_component.cc universal_preproc_component_factory.cc
  HDRS universal_preproc_component.h universal_preproc_component_factory.h
  DEPS nlp_components_component_factory nlp_components_component_factory_class
       nlp_components_component_spec nlp_common_nlp_component_registrar
       nlp_preproc_internal_preproc_segment i18n_languages_language_proto absl::status
       absl::strings
  PRIVATE_DEPS compat_absl_log)

tolva_test(NAME nlp_preproc_upp2_universal_preproc_component_test
  SRCS universal_preproc_component_test.cc
  DEPS nlp_preproc_upp2_universal_preproc_component)
