tolva_library(NAME strings_utf8_char
  SRCS utf8_char.cc
  HDRS utf8_char.h)
tolva_test(NAME strings_utf8_char_test SRCS utf8_char_test.cc
  DEPS strings_utf8_char)
