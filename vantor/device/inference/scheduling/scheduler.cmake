# The scheduler that merges submitted command encoders into command buffers,
# evaluates them on the devices and signals their completion through fences.
tolva_library(NAME vantor_device_inference_scheduler
  SRCS scheduler.cc
  HDRS scheduler.h
  DEPS vantor_device_inference_command_encoder vantor_device_inference_command_buffer
       vantor_device_inference_device
       vantor_device_inference_types vantor_device_base_wait_handle absl::status absl::statusor
       absl::span absl::time
  PRIVATE_DEPS vantor_device_inference_sync
       util_status_builder compat_absl_log absl::synchronization)
tolva_test(NAME vantor_device_inference_scheduler_test
  SRCS scheduler_test.cc
  DEPS vantor_device_inference_scheduler testing_device_test_rig testing_host_test_driver
       absl::synchronization)
