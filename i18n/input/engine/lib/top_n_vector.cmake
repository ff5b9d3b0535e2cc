# The bounded best-N container of the input-method engine.
tolva_library(NAME i18n_input_engine_lib_top_n_vector
  HDRS top_n_vector.h
  DEPS compat_absl_log)
tolva_test(NAME i18n_input_engine_lib_top_n_vector_test
  SRCS top_n_vector_test.cc
  DEPS i18n_input_engine_lib_top_n_vector)
tolva_benchmark(NAME i18n_input_engine_lib_top_n_vector_benchmark
  SRCS top_n_vector_benchmark.cc
  DEPS i18n_input_engine_lib_top_n_vector)
