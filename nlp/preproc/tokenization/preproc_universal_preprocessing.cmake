# The universal-preprocessing front end: the tokenizer of translation
# requests over the universal preprocessor engine.
tolva_library(NAME nlp_preproc_internal_preproc_universal_preprocessing
  SRCS preproc_universal_preprocessing.cc
  HDRS preproc_universal_preprocessing.h
  DEPS nlp_preproc_internal_preproc_component absl::status absl::strings
  PRIVATE_DEPS nlp_preproc_internal_preproc_upp2 nlp_preproc_internal_tamil_normalization
       nlp_preproc_upp2_universal_preprocessor2 nlp_preproc_internal_preproc_utilities
       nlp_common_unicode_normalizer nlp_components_component_utilities
       i18n_utf8_encodingutils util_utf8_unicodeprops util_utf8_unilib util_status_builder
       compat_absl_log
  ALWAYSLINK)

tolva_test(NAME nlp_preproc_internal_preproc_universal_preprocessing_test
  SRCS preproc_universal_preprocessing_test.cc
  DEPS nlp_preproc_internal_preproc_universal_preprocessing
       nlp_preproc_internal_preproc_utilities nlp_preproc_internal_preproc_component_factory)
