# Output separators in token annotations, the post-processing segment flags
# and character tests.
tolva_library(NAME nlp_postproc_internal_postproc_utilities
  SRCS postproc_utilities.cc
  HDRS postproc_utilities.h
  DEPS nlp_preproc_internal_preproc_text nlp_preproc_internal_segment_proto absl::strings
  PRIVATE_DEPS nlp_postproc_internal_char_classes nlp_preproc_internal_preproc_utilities
       i18n_utf8_encodingutils i18n_utf8_letter compat_absl_log ICU::uc)

tolva_test(NAME nlp_postproc_internal_postproc_utilities_test
  SRCS postproc_utilities_test.cc
  DEPS nlp_postproc_internal_postproc_utilities testing_log_capture)
