# The phrase-based decoder budget of a batch, the Chinese script conversion
# of look-up keys, and the category labels of lexicon entries.
tolva_library(NAME translating_native_app_dictionary_decoder_worker_option
  SRCS decoder_worker_option.cc
  HDRS decoder_worker_option.h
  DEPS absl::strings
  PRIVATE_DEPS i18n_cjk_c2c nlp_parlux_language_helpers compat_absl_log)

tolva_library(NAME translating_native_app_dictionary_lexicon_category
  SRCS lexicon_category.cc
  HDRS lexicon_category.h
  DEPS absl::strings)

tolva_test(NAME translating_native_app_dictionary_decoder_worker_option_test
  SRCS decoder_worker_option_test.cc lexicon_category_test.cc
  DEPS translating_native_app_dictionary_decoder_worker_option
       translating_native_app_dictionary_lexicon_category i18n_cjk_c2c thread_thread_pool
       testing_log_capture)
