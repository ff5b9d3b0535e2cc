# The score quantizer and the fast-math tables (fast_math_tables.cc is
# written by tools/gen/gen_fast_math_tables).
tolva_library(NAME i18n_input_engine_hmm_internal_storage_quantizer
  SRCS quantizer.cc fast_math.cc fast_math_tables.cc
  HDRS quantizer.h fast_math.h)
tolva_test(NAME i18n_input_engine_hmm_internal_storage_quantizer_test
  SRCS quantizer_test.cc
  DEPS i18n_input_engine_hmm_internal_storage_quantizer)
