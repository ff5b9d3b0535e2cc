# Once-per-process registration of the TensorFlow Lite device driver.
tolva_library(NAME translating_offline_translator_vnmtv2_tflite_driver_register
  SRCS tflite_driver_register.cc
  HDRS tflite_driver_register.h
  PRIVATE_DEPS base_call_once vantor_device_inference_driver_tflite vantor_device_inference_device
       vantor_device_ops_random_uniform compat_tflite compat_absl_log)
tolva_test(NAME translating_offline_translator_vnmtv2_tflite_driver_register_test
  SRCS tflite_driver_register_test.cc
  DEPS translating_offline_translator_vnmtv2_tflite_driver_register
       vantor_device_inference_device testing_pipeline_file_writer testing_log_capture
       compat_absl_log)
