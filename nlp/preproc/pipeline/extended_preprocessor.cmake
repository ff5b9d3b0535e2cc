# The chain of pre-processing components that a todo runs over a text.
tolva_library(NAME nlp_preproc_internal_extended_preprocessor
  SRCS extended_preprocessor.cc
  HDRS extended_preprocessor.h
  DEPS nlp_preproc_internal_preproc_component nlp_preproc_internal_segment_proto
       absl::status absl::strings absl::time
  PRIVATE_DEPS nlp_preproc_internal_preproc_component_factory nlp_components_component_utilities
       nlp_preproc_internal_preproc_utilities nlp_preproc_internal_preproc_segment
       util_status_builder PkgConfig::RE2 compat_absl_log)

tolva_test(NAME nlp_preproc_internal_extended_preprocessor_test
  SRCS extended_preprocessor_test.cc
  DEPS nlp_preproc_internal_extended_preprocessor nlp_preproc_internal_preproc_utilities
       nlp_preproc_internal_preproc_component_factory testing_log_capture compat_absl_log)

tolva_benchmark(NAME nlp_preproc_internal_extended_preprocessor_benchmark
  SRCS extended_preprocessor_benchmark.cc
  DEPS nlp_preproc_internal_extended_preprocessor nlp_preproc_internal_preproc_utilities)
