# Code-point classes of punctuation, quotes and digits.
tolva_library(NAME nlp_postproc_internal_char_classes
  SRCS char_classes.cc
  HDRS char_classes.h
  DEPS i18n_utf8_encodingutils absl::strings)

tolva_test(NAME nlp_postproc_internal_char_classes_test
  SRCS char_classes_test.cc
  DEPS nlp_postproc_internal_char_classes)
