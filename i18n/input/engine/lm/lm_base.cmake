# The n-gram language models' common base: the query vocabulary and the
# operations built on a model's primitives.
tolva_library(NAME i18n_input_engine_lm_lm_base
  SRCS lm_base.cc
  HDRS lm_base.h
  DEPS absl::inlined_vector absl::strings compat_absl_log)
tolva_test(NAME i18n_input_engine_lm_lm_base_test
  SRCS lm_base_test.cc
  DEPS i18n_input_engine_lm_lm_base)
