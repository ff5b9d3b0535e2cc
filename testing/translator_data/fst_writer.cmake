# OpenFst transducer files for tests, seeds and benchmarks (C++17: OpenFst's
# vector-fst.h no longer compiles as C++20).
tolva_library(NAME testing_fst_writer CXX_STANDARD 17
  SRCS fst_writer.cc
  HDRS fst_writer.h
  DEPS tolva_openfst)
