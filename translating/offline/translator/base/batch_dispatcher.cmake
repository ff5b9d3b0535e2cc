# Filing of translate instances into batches of similar length.
tolva_library(NAME translating_offline_translator_base_batch_dispatcher
  HDRS batch_dispatcher.h
  DEPS compat_absl_log)

tolva_test(NAME translating_offline_translator_base_batch_dispatcher_test
  SRCS batch_dispatcher_test.cc
  DEPS translating_offline_translator_base_batch_dispatcher)
