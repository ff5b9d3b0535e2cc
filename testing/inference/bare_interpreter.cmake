tolva_library(NAME testing_bare_interpreter
  SRCS bare_interpreter.cc
  HDRS bare_interpreter.h
  DEPS testing_pipeline_file_writer compat_tflite
  PRIVATE_DEPS compat_absl_log)
