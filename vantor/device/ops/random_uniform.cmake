tolva_library(NAME vantor_device_ops_random_uniform
  SRCS random_uniform.cc
  HDRS random_uniform.h
  DEPS compat_tflite)

tolva_test(NAME vantor_device_ops_random_uniform_test
  SRCS random_uniform_test.cc
  DEPS vantor_device_ops_random_uniform testing_tflite_model_writer
    testing_tflite_kernel_harness)
