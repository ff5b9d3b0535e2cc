# The root post-processor: spacing, de-hyphenation and punctuation mapping
# in the fixed order of the post-processing steps.
tolva_library(NAME nlp_postproc_legacy_base_postprocessor
  SRCS base_postprocessor.cc
  HDRS base_postprocessor.h
  DEPS nlp_preproc_internal_preproc_text nlp_common_ascii_utf8_utils
       i18n_languages_language_proto absl::status absl::strings
  PRIVATE_DEPS nlp_postproc_internal_char_classes nlp_common_unicode_normalizer
       i18n_utf8_encodingutils i18n_utf8_letter compat_absl_log)

tolva_test(NAME nlp_postproc_legacy_base_postprocessor_test
  SRCS base_postprocessor_test.cc
  DEPS nlp_postproc_legacy_base_postprocessor)
