tolva_library(NAME testing_host_test_driver
  SRCS host_test_driver.cc
  HDRS host_test_driver.h
  DEPS vantor_device_inference_device absl::synchronization
  PRIVATE_DEPS vantor_device_inference_flatbuffer_util util_status_builder absl::strings)
