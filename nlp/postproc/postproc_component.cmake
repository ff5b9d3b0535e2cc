# The post-processing component base and its factory.
tolva_library(NAME nlp_postproc_postproc_component
  SRCS postproc_component.cc postproc_component_factory.cc
  HDRS postproc_component.h postproc_component_factory.h
  DEPS nlp_components_component_factory nlp_common_nlp_component_registrar
       nlp_components_component_spec nlp_preproc_internal_preproc_text
       i18n_languages_language_proto absl::node_hash_map absl::flat_hash_map absl::status
       absl::synchronization
  PRIVATE_DEPS i18n_languages_language_utils absl::strings compat_absl_log)
