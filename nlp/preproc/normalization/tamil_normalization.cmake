# The Tamil word-join normalisation of the universal-preprocessing front end.
tolva_library(NAME nlp_preproc_internal_tamil_normalization
  SRCS tamil_normalization.cc
  HDRS tamil_normalization.h
  DEPS absl::strings
  PRIVATE_DEPS compat_absl_log)

tolva_test(NAME nlp_preproc_internal_tamil_normalization_test
  SRCS tamil_normalization_test.cc
  DEPS nlp_preproc_internal_tamil_normalization)
