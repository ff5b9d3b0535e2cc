# The Malayalam chillu rewrite and the offset-keeping replace-all under it.
tolva_library(NAME nlp_preproc_internal_malayalam_normalization
  SRCS malayalam_normalization.cc
  HDRS malayalam_normalization.h
  DEPS absl::status absl::strings
  PRIVATE_DEPS util_utf8_offsetmap util_utf8_unilib util_status_builder compat_absl_log)

tolva_test(NAME nlp_preproc_internal_malayalam_normalization_test
  SRCS malayalam_normalization_test.cc
  DEPS nlp_preproc_internal_malayalam_normalization util_utf8_offsetmap)
