# The reading of invisible marks in a text to translate: which go, which
# stay, and which part two words.
tolva_library(NAME translating_native_app_dictionary_invisible_marks OWN_TARGET
  SRCS invisible_marks.cc
  HDRS invisible_marks.h
  DEPS absl::function_ref absl::strings
  PRIVATE_DEPS util_utf8_unilib absl::flat_hash_map compat_absl_log ICU::uc)
tolva_test(NAME translating_native_app_dictionary_invisible_marks_test
  SRCS invisible_marks_test.cc
  DEPS translating_native_app_dictionary_invisible_marks absl::strings)
