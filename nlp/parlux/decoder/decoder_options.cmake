tolva_library(NAME nlp_parlux_decoder_decoder_options
  SRCS decoder_options.cc
  HDRS decoder_options.h
  DEPS nlp_parlux_decoder_options_proto i18n_languages_language_proto absl::strings
  PRIVATE_DEPS compat_absl_log)

tolva_test(NAME nlp_parlux_decoder_decoder_options_test
  SRCS decoder_options_test.cc
  DEPS nlp_parlux_decoder_decoder_options testing_log_capture)
