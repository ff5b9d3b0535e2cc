tolva_library(NAME testing_pipeline_file_writer
  SRCS pipeline_file_writer.cc
  HDRS pipeline_file_writer.h
  PRIVATE_DEPS testing_tflite_model_writer vantor_device_inference_pipeline_def_fbs)

tolva_test(NAME testing_pipeline_file_writer_test
  SRCS pipeline_file_writer_test.cc
  DEPS testing_pipeline_file_writer vantor_device_inference_pipeline_def_fbs
       testing_tflite_kernel_harness compat_tflite)
