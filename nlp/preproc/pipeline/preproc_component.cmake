# The base of pre-processing components and the per-call options.
tolva_library(NAME nlp_preproc_internal_preproc_component
  SRCS preproc_component.cc extended_preproc_options.cc
  HDRS preproc_component.h extended_preproc_options.h
  DEPS nlp_preproc_internal_preproc_segment nlp_preproc_internal_segment_proto
       nlp_components_component_spec nlp_components_component_factory_class
       nlp_common_nlp_component_registrar
       i18n_languages_language_proto absl::flat_hash_map absl::status absl::strings
       absl::span absl::synchronization
  PRIVATE_DEPS nlp_components_component_utilities nlp_nmt_data_language_codes
       i18n_identifiers_language_code_converter i18n_identifiers_language_enum
       util_status_builder compat_absl_log)

tolva_test(NAME nlp_preproc_internal_preproc_component_test
  SRCS preproc_component_test.cc extended_preproc_options_test.cc
  DEPS nlp_preproc_internal_preproc_component i18n_languages_language_proto
       testing_log_capture compat_absl_log)
