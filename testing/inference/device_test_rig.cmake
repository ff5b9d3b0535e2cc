tolva_library(NAME testing_device_test_rig
  SRCS device_test_rig.cc
  HDRS device_test_rig.h
  DEPS testing_host_test_driver testing_pipeline_file_writer vantor_device_inference_device
       absl::statusor
  PRIVATE_DEPS util_status_builder compat_absl_log)
