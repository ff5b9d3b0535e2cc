# The reordering model of the preprocessing pipeline; it registers itself.
tolva_library(NAME nlp_preproc_word_reordering_mobile_sort_reordering
  SRCS mobile_sort_reordering.cc
  HDRS mobile_sort_reordering.h
  DEPS nlp_pomar_components_reordering_sort_mobile_sort_reordering
       nlp_preproc_word_reordering_word_reordering absl::status absl::strings
  PRIVATE_DEPS nlp_components_component_utilities nlp_preproc_internal_preproc_utilities
       util_status_builder compat_absl_log
  ALWAYSLINK)
tolva_test(NAME nlp_preproc_word_reordering_mobile_sort_reordering_test
  SRCS mobile_sort_reordering_test.cc
  DEPS nlp_preproc_word_reordering_mobile_sort_reordering
       nlp_preproc_word_reordering_preproc_word_reorderer nlp_preproc_internal_preproc_utilities
       nlp_preproc_internal_extended_preprocessor testing_sort_reordering_model
       testing_log_capture)
