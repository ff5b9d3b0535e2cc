# Language codes of the camera-text side: mapping from server codes and to
# package names, and classification of scripts written without spaces.
tolva_library(NAME nlp_parlux_language_helpers
  SRCS language_helpers.cc
  HDRS language_helpers.h
  DEPS absl::strings)
tolva_test(NAME nlp_parlux_language_helpers_test
  SRCS language_helpers_test.cc
  DEPS nlp_parlux_language_helpers)
