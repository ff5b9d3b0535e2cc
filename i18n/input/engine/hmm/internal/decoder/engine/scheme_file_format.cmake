# Scheme file formats by name and by file name.
tolva_library(NAME i18n_input_engine_hmm_internal_decoder_scheme_file_format
  SRCS scheme_file_format.cc
  HDRS scheme_file_format.h
  DEPS absl::strings compat_absl_log)
tolva_test(NAME i18n_input_engine_hmm_internal_decoder_scheme_file_format_test
  SRCS scheme_file_format_test.cc
  DEPS i18n_input_engine_hmm_internal_decoder_scheme_file_format testing_log_capture)
