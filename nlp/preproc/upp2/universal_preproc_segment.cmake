# The word-segmentation component and the slim segmenter over the built-in
# model; they register themselves.
tolva_library(NAME nlp_preproc_upp2_universal_preproc_segment
  SRCS universal_preproc_segment.cc
  HDRS universal_preproc_segment.h
  DEPS nlp_preproc_upp2_universal_preproc_component util_registration
       i18n_languages_language_proto absl::status absl::strings
  PRIVATE_DEPS nlp_preproc_upp2_upp2_script nlp_pomar_components_segmentation_mobile_segmenter
               nlp_components_component_utilities base_singleton i18n_utf8_encodingutils
               strings_log_excerpt compat_absl_log
  ALWAYSLINK)


tolva_test(NAME nlp_preproc_upp2_universal_preproc_segment_test
  SRCS universal_preproc_segment_test.cc
  DEPS nlp_preproc_upp2_universal_preproc_segment nlp_preproc_upp2_universal_preproc_component
       base_singleton testing_log_capture)
