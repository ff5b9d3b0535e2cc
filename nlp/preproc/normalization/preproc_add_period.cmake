# The final-period and target-language-token components.
tolva_library(NAME nlp_preproc_internal_preproc_add_period
  SRCS preproc_add_period.cc preproc_add_trg_lang_token.cc
  HDRS preproc_add_period.h preproc_add_trg_lang_token.h
  DEPS nlp_preproc_internal_preproc_component absl::flat_hash_map absl::status absl::strings
  PRIVATE_DEPS nlp_components_component_utilities nlp_preproc_internal_preproc_utilities
       nlp_preproc_internal_language_names i18n_utf8_unicodeset util_utf8_unicodeprops
       util_status_builder ICU::uc compat_absl_log
  ALWAYSLINK)

tolva_test(NAME nlp_preproc_internal_preproc_add_period_test
  SRCS preproc_add_period_test.cc preproc_add_trg_lang_token_test.cc
  DEPS nlp_preproc_internal_preproc_add_period nlp_preproc_internal_preproc_utilities
       nlp_preproc_internal_language_names nlp_preproc_internal_preproc_component_factory
       testing_log_capture compat_absl_log)
