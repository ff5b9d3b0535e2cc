# The N-best Viterbi search over a lattice of states.
tolva_library(NAME i18n_input_engine_lib_viterbi
  HDRS viterbi_decoder.h
  DEPS i18n_input_engine_lib_top_n_vector compat_absl_log absl::strings absl::str_format)
tolva_test(NAME i18n_input_engine_lib_viterbi_test
  SRCS viterbi_decoder_test.cc
  DEPS i18n_input_engine_lib_viterbi testing_log_capture)
tolva_benchmark(NAME i18n_input_engine_lib_viterbi_benchmark
  SRCS viterbi_decoder_benchmark.cc
  DEPS i18n_input_engine_lib_viterbi)
