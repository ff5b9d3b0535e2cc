tolva_library(NAME testing_scratch_dir
  SRCS scratch_dir.cc
  HDRS scratch_dir.h)
