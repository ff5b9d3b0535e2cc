# The legacy post-processors as components, and the per-language selector.
tolva_library(NAME nlp_postproc_legacy_postprocessor_components
  SRCS postprocessor_components.cc
  HDRS postprocessor_components.h
  DEPS nlp_postproc_postproc_component nlp_postproc_legacy_base_postprocessor
  PRIVATE_DEPS nlp_postproc_legacy_latin_postprocessor nlp_postproc_legacy_cjk_postprocessor
       nlp_postproc_legacy_script_postprocessors nlp_components_component_utilities
       i18n_languages_language_utils absl::strings compat_absl_log
  ALWAYSLINK)

tolva_library(NAME nlp_postproc_legacy_post_processor_selector
  SRCS post_processor_selector.cc
  HDRS post_processor_selector.h
  DEPS nlp_preproc_internal_preproc_text i18n_languages_language_proto absl::status
       absl::strings
  PRIVATE_DEPS nlp_postproc_postproc_component nlp_postproc_legacy_postprocessor_components
       i18n_languages_language_utils absl::flat_hash_map compat_absl_log)

tolva_test(NAME nlp_postproc_legacy_post_processor_selector_test
  SRCS post_processor_selector_test.cc postprocessor_components_test.cc
  DEPS nlp_postproc_legacy_post_processor_selector nlp_postproc_legacy_postprocessor_components
       nlp_postproc_postproc_component testing_log_capture)

tolva_benchmark(NAME nlp_postproc_legacy_post_processor_selector_benchmark
  SRCS post_processor_selector_benchmark.cc
  DEPS nlp_postproc_legacy_post_processor_selector)
