# The translation front end: the dictionary manager, the merged dictionary of
# one direction and its package files.
tolva_library(NAME translating_native_app_dictionary
  SRCS dictionary.cc package.cc dictionary_util.cc
  HDRS dictionary.h package.h dictionary_util.h
  DEPS schemas_offline_service_proto schemas_dict_spec_util
       nlp_parlux_language_helpers security_util_digests
       i18n_languages_language_utils absl::status absl::statusor absl::strings
       compat_absl_log)
tolva_test(NAME translating_native_app_dictionary_test
  SRCS package_test.cc dictionary_test.cc
  DEPS translating_native_app_dictionary testing_log_capture)
