# The language-pair preprocessing front: a component pool from a
# configuration message, per-pair todos and variable substitution.
tolva_library(NAME nlp_preproc_internal_mirrel_light
  SRCS mirrel_light.cc
  HDRS mirrel_light.h
  DEPS nlp_preproc_internal_preproc_component nlp_preproc_internal_segment_proto
       schemas_mirrel_proto i18n_languages_language_proto absl::flat_hash_map absl::status
       absl::statusor absl::strings
  PRIVATE_DEPS nlp_preproc_internal_extended_preprocessor nlp_preproc_internal_language_names
       nlp_preproc_internal_preproc_utilities nlp_components_component_utilities
       nlp_preproc_internal_preproc_component_factory nlp_nmt_data_language_codes
       i18n_languages_language_utils i18n_identifiers_language_code util_status_builder
       compat_absl_log)

tolva_test(NAME nlp_preproc_internal_mirrel_light_test
  SRCS mirrel_light_test.cc
  DEPS nlp_preproc_internal_mirrel_light nlp_preproc_internal_preproc_sentencepiece_model
       nlp_preproc_internal_preproc_utilities compat_sentencepiece_spm_tools_for_test
       i18n_languages_language_proto schemas_mirrel_proto compat_absl_log)
