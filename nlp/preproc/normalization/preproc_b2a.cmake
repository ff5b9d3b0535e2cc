# The British-to-American spelling component and its compiled-in table.
tolva_library(NAME nlp_preproc_internal_preproc_b2a
  SRCS preproc_b2a.cc b2a_spelling_data.cc
  HDRS preproc_b2a.h b2a_spelling_data.h
  DEPS nlp_preproc_internal_preproc_component absl::status absl::strings
  PRIVATE_DEPS nlp_components_component_utilities i18n_utf8_letter util_status_builder
       compat_absl_log
  ALWAYSLINK)

tolva_test(NAME nlp_preproc_internal_preproc_b2a_test
  SRCS preproc_b2a_test.cc
  DEPS nlp_preproc_internal_preproc_b2a nlp_preproc_internal_preproc_utilities
       nlp_preproc_internal_preproc_component_factory compat_absl_log)
