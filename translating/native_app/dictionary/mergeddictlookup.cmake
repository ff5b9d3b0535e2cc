# Word, phrase and n-gram look-up in a loaded dictionary state, and the text
# of word numbers through it. A target of its own, like the state it reads,
# so that its engines stay out of the folder library that testing/ uses.
tolva_library(NAME translating_native_app_dictionary_lookup OWN_TARGET
  SRCS mergeddictlookup.cc
  HDRS mergeddictlookup.h
  DEPS translating_native_app_dictionary_state translating_native_app_dictionary_encoding
       translating_native_app_dictionary_format nlp_parlux_decoder_parlux_decoder
       nlp_parlux_nmt_decoder_options_proto absl::span absl::strings
  PRIVATE_DEPS compat_absl_log util_utf8_normalize)
tolva_test(NAME translating_native_app_dictionary_lookup_test
  SRCS mergeddictlookup_test.cc
  DEPS translating_native_app_dictionary_lookup testing_merged_dict_writer)
tolva_benchmark(NAME translating_native_app_dictionary_lookup_benchmark
  SRCS mergeddictlookup_benchmark.cc
  DEPS translating_native_app_dictionary_lookup testing_merged_dict_writer)
