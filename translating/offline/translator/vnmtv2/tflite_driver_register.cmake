# Once-per-process registration of the tensor-inference device driver.
tolva_library(NAME translating_offline_translator_vnmtv2_tflite_driver_register
  SRCS tflite_driver_register.cc
  HDRS tflite_driver_register.h
  PRIVATE_DEPS base_call_once)
tolva_test(NAME translating_offline_translator_vnmtv2_tflite_driver_register_test
  SRCS tflite_driver_register_test.cc
  DEPS translating_offline_translator_vnmtv2_tflite_driver_register)
