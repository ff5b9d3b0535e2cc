tolva_library(NAME util_utf8_htmlutils
  SRCS htmlutils.cc
  HDRS htmlutils.h
  DEPS absl::strings)
