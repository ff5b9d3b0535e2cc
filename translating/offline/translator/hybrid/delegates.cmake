# Hardware delegates a model may ask for; this build carries none.
tolva_library(NAME translating_offline_translator_hybrid_delegates
  SRCS delegates.cc
  HDRS delegates.h
  DEPS translating_offline_translator_hybrid_params_proto absl::status
  PRIVATE_DEPS util_status_builder)
