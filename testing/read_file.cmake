tolva_library(NAME testing_read_file
  SRCS read_file.cc
  HDRS read_file.h)
