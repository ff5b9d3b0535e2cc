tolva_library(NAME testing_tflite_model_writer
  SRCS tflite_model_writer.cc
  HDRS tflite_model_writer.h
  DEPS compat_tflite_schema)
