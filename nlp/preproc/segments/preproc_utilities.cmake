# Segments read as texts and built from texts, sanitising, merging, and the
# languages of each script.
tolva_library(NAME nlp_preproc_internal_preproc_utilities
  SRCS preproc_utilities.cc problematic_characters.cc
  HDRS preproc_utilities.h problematic_characters.h
  DEPS nlp_preproc_internal_preproc_segment nlp_preproc_internal_segment_proto
       i18n_languages_language_proto util_utf8_unicodescript util_utf8_unicodeproperty
       absl::status absl::statusor absl::strings
  PRIVATE_DEPS nlp_common_languages util_utf8_unilib util_utf8_normalize
       util_status_builder compat_absl_log)

tolva_test(NAME nlp_preproc_internal_preproc_utilities_test
  SRCS preproc_utilities_test.cc
  DEPS nlp_preproc_internal_preproc_utilities nlp_preproc_internal_preproc_segment
       util_utf8_normalize testing_log_capture compat_absl_log)
