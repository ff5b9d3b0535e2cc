tolva_library(NAME testing_deep_tree
  SRCS deep_tree.cc
  HDRS deep_tree.h
  PRIVATE_DEPS testing_scratch_dir)
