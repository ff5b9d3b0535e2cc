# The per-language lower-casing component.
tolva_library(NAME nlp_preproc_internal_preproc_lowercaser
  SRCS preproc_lowercaser.cc
  HDRS preproc_lowercaser.h
  DEPS nlp_preproc_internal_preproc_component i18n_languages_language_proto absl::status
       absl::statusor absl::strings
  PRIVATE_DEPS nlp_components_component_utilities nlp_common_languages
       nlp_preproc_internal_preproc_utilities absl::random_random util_status_builder ICU::uc
       compat_absl_log
  ALWAYSLINK)

tolva_test(NAME nlp_preproc_internal_preproc_lowercaser_test
  SRCS preproc_lowercaser_test.cc
  DEPS nlp_preproc_internal_preproc_lowercaser nlp_preproc_internal_preproc_utilities
       nlp_preproc_internal_preproc_component_factory testing_log_capture compat_absl_log)

tolva_benchmark(NAME nlp_preproc_internal_preproc_lowercaser_benchmark
  SRCS preproc_lowercaser_benchmark.cc
  DEPS nlp_preproc_internal_preproc_lowercaser nlp_preproc_internal_preproc_utilities
       nlp_preproc_internal_preproc_component_factory ICU::uc)
