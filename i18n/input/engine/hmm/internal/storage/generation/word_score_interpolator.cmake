# Word-score interpolation of generation-model entries, the fast three-term
# log-sum, data-source masks and the range text of log lines.
tolva_library(NAME i18n_input_engine_hmm_internal_storage_word_score_interpolator
  SRCS word_score_interpolator.cc
  HDRS word_score_interpolator.h
  DEPS i18n_input_engine_hmm_internal_storage_quantizer
       i18n_input_engine_hmm_lib_lattice
       i18n_input_engine_hmm_public_generation_model_interface
       i18n_input_schemas_proto absl::str_format)
tolva_test(NAME i18n_input_engine_hmm_internal_storage_word_score_interpolator_test
  SRCS word_score_interpolator_test.cc
  DEPS i18n_input_engine_hmm_internal_storage_word_score_interpolator)
tolva_benchmark(NAME i18n_input_engine_hmm_internal_storage_word_score_interpolator_benchmark
  SRCS word_score_interpolator_benchmark.cc
  DEPS i18n_input_engine_hmm_internal_storage_word_score_interpolator)
