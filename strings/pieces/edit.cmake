# String editing, key successors, lazy strings and small C-string utilities.
tolva_library(NAME strings_edit
  SRCS strip.cc key_successor.cc lazy_string.cc cstring_util.cc
  HDRS strip.h key_successor.h lazy_string.h cstring_util.h
  DEPS absl::strings)
tolva_test(NAME strings_edit_test
  SRCS strip_test.cc key_successor_test.cc lazy_string_test.cc cstring_util_test.cc
  DEPS strings_edit)
