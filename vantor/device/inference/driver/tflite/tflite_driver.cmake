# The rows of the tables a TensorFlow Lite graph looks up at its inputs;
# the translator's own TensorFlow Lite runners ask it too.
tolva_library(NAME vantor_device_inference_driver_tflite_lookup_table_rows
  SRCS lookup_table_rows.cc
  HDRS lookup_table_rows.h
  DEPS compat_tflite)
# The TensorFlow Lite device driver: pipeline executables whose models are
# TensorFlow Lite flat buffers, run on the CPU over host memory.
tolva_library(NAME vantor_device_inference_driver_tflite
  SRCS tflite_driver.cc tflite_executable.cc
  HDRS tflite_driver.h tflite_executable.h
  DEPS vantor_device_inference_device compat_tflite absl::status absl::statusor absl::span
       absl::synchronization
  PRIVATE_DEPS vantor_device_inference_driver_tflite_lookup_table_rows tracing_recorder
               util_status_builder compat_absl_log absl::strings)
tolva_test(NAME vantor_device_inference_driver_tflite_test
  SRCS tflite_driver_test.cc
  DEPS vantor_device_inference_driver_tflite vantor_device_ops_random_uniform
       testing_pipeline_file_writer testing_tflite_model_writer tracing_recorder)
tolva_benchmark(NAME vantor_device_inference_driver_tflite_benchmark
  SRCS tflite_driver_benchmark.cc
  DEPS vantor_device_inference_driver_tflite testing_bare_interpreter testing_pipeline_file_writer
       testing_tflite_model_writer)
