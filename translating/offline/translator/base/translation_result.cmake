# The offline translator's result for one input text.
tolva_library(NAME translating_offline_translator_base_translation_result
  SRCS translation_result.cc
  HDRS translation_result.h
  DEPS translating_offline_base_translate_instance absl::strings)

tolva_test(NAME translating_offline_translator_base_translation_result_test
  SRCS translation_result_test.cc
  DEPS translating_offline_translator_base_translation_result)
