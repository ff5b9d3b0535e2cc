tolva_library(NAME testing_tolva_home
  SRCS tolva_home.cc
  HDRS tolva_home.h)
