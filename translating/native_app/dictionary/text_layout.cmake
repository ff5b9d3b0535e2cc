# The layout of a text to translate into lines, sentences, pieces of long
# sentences and groups, and the joining of their translations.
tolva_library(NAME translating_native_app_dictionary_text_layout OWN_TARGET
  SRCS text_layout.cc
  HDRS text_layout.h
  DEPS i18n_languages_language_proto absl::function_ref absl::span absl::status absl::strings
  PRIVATE_DEPS translate_lib_sentence_splitter util_status_builder
       compat_absl_log ICU::uc)
tolva_test(NAME translating_native_app_dictionary_text_layout_test
  SRCS text_layout_test.cc
  DEPS translating_native_app_dictionary_text_layout absl::strings)
