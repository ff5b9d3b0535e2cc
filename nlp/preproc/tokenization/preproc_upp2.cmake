# The UPP2 front end: segments tokenised span by span around their meta and
# context tokens; the span helpers.
tolva_library(NAME nlp_preproc_internal_preproc_upp2
  SRCS preproc_upp2.cc
  HDRS preproc_upp2.h
  DEPS nlp_preproc_internal_preproc_component nlp_preproc_internal_segment_proto absl::status
       absl::strings absl::function_ref
  PRIVATE_DEPS nlp_preproc_upp2_universal_preprocessor2 nlp_preproc_internal_preproc_utilities
       nlp_components_component_utilities util_status_builder compat_absl_log
  ALWAYSLINK)

tolva_test(NAME nlp_preproc_internal_preproc_upp2_test
  SRCS preproc_upp2_test.cc
  DEPS nlp_preproc_internal_preproc_upp2 nlp_preproc_internal_preproc_utilities
       nlp_preproc_internal_preproc_component_factory)
