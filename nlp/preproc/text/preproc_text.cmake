# The post-processors' text model: units of tokens with spacing flags.
tolva_library(NAME nlp_preproc_internal_preproc_text
  SRCS preproc_text.cc
  HDRS preproc_text.h
  DEPS absl::strings compat_absl_log)

tolva_test(NAME nlp_preproc_internal_preproc_text_test
  SRCS preproc_text_test.cc
  DEPS nlp_preproc_internal_preproc_text testing_log_capture)
