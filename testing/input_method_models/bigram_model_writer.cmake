tolva_library(NAME testing_bigram_model_writer
  SRCS bigram_model_writer.cc
  HDRS bigram_model_writer.h
  DEPS i18n_input_engine_hmm_storage testing_array_bigram_model_writer compat_absl_log)
