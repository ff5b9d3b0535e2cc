# Events and fences that device work signals, and the resource sets fences
# keep alive until they are resolved.
tolva_library(NAME vantor_device_inference_sync
  SRCS event.cc fence.cc resource_set.cc
  HDRS event.h fence.h resource_set.h
  DEPS vantor_device_base_wait_handle vantor_device_base_intrusive_list
       vantor_device_inference_buffer strings_ostringstream absl::status absl::statusor
       absl::synchronization absl::inlined_vector absl::time absl::span
  PRIVATE_DEPS util_status_builder compat_absl_log)
tolva_test(NAME vantor_device_inference_sync_test
  SRCS event_test.cc fence_test.cc resource_set_test.cc
  DEPS vantor_device_inference_sync)
