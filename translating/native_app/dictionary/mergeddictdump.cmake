# The diagnostic dump of a loaded merged dictionary.
tolva_library(NAME translating_native_app_dictionary_dump OWN_TARGET
  SRCS mergeddictdump.cc
  HDRS mergeddictdump.h
  DEPS translating_native_app_dictionary_state translating_native_app_dictionary_format
  PRIVATE_DEPS translating_native_app_dictionary_lookup translating_native_app_dictionary_encoding
               translating_native_app_dictionary_trans)
tolva_test(NAME translating_native_app_dictionary_dump_test
  SRCS mergeddictdump_test.cc
  DEPS translating_native_app_dictionary_dump translating_native_app_dictionary_state
       testing_merged_dict_writer testing_demo_package file_zip absl::strings)
