tolva_library(NAME testing_tflite_model_writer
  SRCS tflite_model_writer.cc
  HDRS tflite_model_writer.h
  DEPS compat_tflite_schema)

tolva_test(NAME testing_tflite_model_writer_test
  SRCS tflite_model_writer_test.cc
  DEPS testing_tflite_model_writer testing_tflite_kernel_harness compat_tflite)
