# The rule components (punctuation, symbols, lexical units); they register
# themselves in the component group.
tolva_library(NAME nlp_preproc_upp2_universal_preproc_rules
  SRCS universal_preproc_punct_rules.cc universal_preproc_lexical_rules.cc
  HDRS universal_preproc_rules.h
  DEPS nlp_preproc_upp2_universal_preproc_component i18n_languages_language_proto absl::status
       absl::strings
  PRIVATE_DEPS nlp_components_component_utilities nlp_common_languages strings_ascii_case
               PkgConfig::RE2 compat_absl_log
  ALWAYSLINK)

tolva_test(NAME nlp_preproc_upp2_universal_preproc_rules_test
  SRCS universal_preproc_rules_test.cc
  DEPS nlp_preproc_upp2_universal_preproc_rules)
