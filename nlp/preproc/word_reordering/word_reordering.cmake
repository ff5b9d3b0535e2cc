# The model base (its registrar group) and the factory.
tolva_library(NAME nlp_preproc_word_reordering_word_reordering
  SRCS word_reordering.cc word_reordering_factory.cc
  HDRS word_reordering.h word_reordering_factory.h
  DEPS nlp_common_nlp_component_registrar nlp_components_component_factory
       nlp_components_component_spec nlp_preproc_internal_preproc_segment absl::status
       absl::statusor absl::strings absl::span
  PRIVATE_DEPS nlp_preproc_internal_segment_proto util_status_builder compat_absl_log)
tolva_library(NAME nlp_preproc_word_reordering_preproc_word_reorderer
  SRCS preproc_word_reorderer.cc
  HDRS preproc_word_reorderer.h
  DEPS nlp_preproc_word_reordering_word_reordering nlp_preproc_internal_preproc_component
       absl::status absl::strings
  PRIVATE_DEPS nlp_components_component_utilities nlp_preproc_internal_preproc_utilities
       util_status_builder compat_absl_log
  ALWAYSLINK)
# A registered model with a fixed order, for tests.
tolva_library(NAME nlp_preproc_word_reordering_testing
  SRCS word_reordering_testing.cc
  HDRS word_reordering_testing.h
  DEPS nlp_preproc_word_reordering_word_reordering
  PRIVATE_DEPS nlp_components_component_utilities absl::strings
  ALWAYSLINK)
tolva_test(NAME nlp_preproc_word_reordering_test
  SRCS word_reordering_test.cc preproc_word_reorderer_test.cc
  DEPS nlp_preproc_word_reordering_preproc_word_reorderer nlp_preproc_word_reordering_testing
       nlp_preproc_internal_preproc_component_factory nlp_preproc_internal_preproc_utilities
       testing_log_capture)
