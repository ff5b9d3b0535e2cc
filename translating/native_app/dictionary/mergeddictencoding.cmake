# Character codes of merged dictionaries and the text of word numbers.
tolva_library(NAME translating_native_app_dictionary_encoding
  SRCS mergeddictencoding.cc
  HDRS mergeddictencoding.h
  DEPS translating_native_app_dictionary_format absl::strings
  PRIVATE_DEPS util_utf8_rune)
tolva_test(NAME translating_native_app_dictionary_encoding_test
  SRCS mergeddictencoding_test.cc
  DEPS translating_native_app_dictionary_encoding testing_merged_dict_writer
       testing_guarded_buffer)
