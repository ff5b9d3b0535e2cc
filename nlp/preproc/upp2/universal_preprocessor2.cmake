# The universal preprocessor engine: character normalisation with offsets
# back to the input, token splitting, whole-text normalisation.
tolva_library(NAME nlp_preproc_upp2_universal_preprocessor2
  SRCS universal_preprocessor2.cc
  HDRS universal_preprocessor2.h
  DEPS nlp_preproc_internal_preproc_segment i18n_languages_language_proto
       absl::flat_hash_map absl::strings
  PRIVATE_DEPS nlp_preproc_internal_malayalam_normalization i18n_utf8_encodingutils
       i18n_utf8_letter util_utf8_unicodeprops util_utf8_unilib util_utf8_normalize
       compat_absl_log)

tolva_test(NAME nlp_preproc_upp2_universal_preprocessor2_test
  SRCS universal_preprocessor2_test.cc
  DEPS nlp_preproc_upp2_universal_preprocessor2 util_utf8_offsetmap testing_log_capture)
