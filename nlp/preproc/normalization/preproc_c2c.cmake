# The Chinese script conversion component.
tolva_library(NAME nlp_preproc_internal_preproc_c2c
  SRCS preproc_c2c.cc
  HDRS preproc_c2c.h
  DEPS nlp_preproc_internal_preproc_component i18n_cjk_c2c i18n_languages_language_proto
       absl::status absl::strings
  PRIVATE_DEPS nlp_components_component_utilities nlp_preproc_internal_preproc_utilities
       util_status_builder
  ALWAYSLINK)

tolva_test(NAME nlp_preproc_internal_preproc_c2c_test
  SRCS preproc_c2c_test.cc
  DEPS nlp_preproc_internal_preproc_c2c nlp_preproc_internal_preproc_utilities
       nlp_preproc_internal_preproc_component_factory nlp_preproc_internal_extended_preprocessor)
