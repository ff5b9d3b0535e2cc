tolva_library(NAME testing_tflite_kernel_harness
  SRCS tflite_kernel_harness.cc
  HDRS tflite_kernel_harness.h
  DEPS compat_tflite testing_uniform_float)
