# The merged-dictionary file format (layout, bit streams, costs, checksums,
# segment validation) and the structural checks of loaded files. An archive
# of its own: the test writers link it, and through the folder's one archive
# every test that links them would get the engines the dictionary state
# builds, and their registrations.
tolva_library(NAME translating_native_app_dictionary_format OWN_TARGET
  SRCS mergeddictformat.cc mergeddictsanity.cc
  HDRS mergeddictformat.h mergeddictsanity.h
  DEPS absl::status absl::strings compat_absl_log)
tolva_test(NAME translating_native_app_dictionary_format_test
  SRCS mergeddictformat_test.cc mergeddictsanity_test.cc
  DEPS translating_native_app_dictionary_format testing_merged_dict_writer
       testing_log_capture testing_guarded_buffer)
tolva_benchmark(NAME translating_native_app_dictionary_format_benchmark
  SRCS mergeddictformat_benchmark.cc
  DEPS translating_native_app_dictionary_format)
