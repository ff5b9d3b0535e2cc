# One sub-sentence unit of the offline translator, as each stage fills it.
tolva_library(NAME translating_offline_base_translate_instance
  SRCS translate_instance.cc
  HDRS translate_instance.h
  DEPS absl::strings absl::str_format)

tolva_test(NAME translating_offline_base_translate_instance_test
  SRCS translate_instance_test.cc
  DEPS translating_offline_base_translate_instance)
