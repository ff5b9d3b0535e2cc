tolva_library(NAME testing_uniform_float HDRS uniform_float.h)

tolva_test(NAME testing_uniform_float_test SRCS uniform_float_test.cc
  DEPS testing_uniform_float)
