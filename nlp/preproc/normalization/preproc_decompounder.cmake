# The compound-splitting component.
tolva_library(NAME nlp_preproc_internal_preproc_decompounder
  SRCS preproc_decompounder.cc
  HDRS preproc_decompounder.h
  DEPS nlp_preproc_internal_preproc_component
       nlp_morphology_compound_splitting_compound_splitter
       i18n_languages_language_proto absl::status absl::strings
  PRIVATE_DEPS nlp_components_component_utilities nlp_common_languages
       nlp_morphology_compound_splitting_proto nlp_preproc_internal_preproc_utilities
       strings_numbers util_status_builder compat_absl_log
  ALWAYSLINK)

tolva_test(NAME nlp_preproc_internal_preproc_decompounder_test
  SRCS preproc_decompounder_test.cc
  DEPS nlp_preproc_internal_preproc_decompounder nlp_preproc_internal_preproc_utilities
       nlp_preproc_internal_extended_preprocessor nlp_preproc_internal_preproc_component_factory
       testing_compound_vocabulary_writer testing_log_capture)
