# Buffers of the inference runtime: checked operations over memory types,
# access and usage, views and mappings, allocators, host memory and buffers
# bound late.
tolva_library(NAME vantor_device_inference_buffer
  SRCS allocator.cc buffer.cc deferred_buffer.cc host_buffer.cc
  HDRS allocator.h buffer.h deferred_buffer.h host_buffer.h
  DEPS vantor_device_inference_types strings_ostringstream absl::status absl::statusor
       absl::span
  PRIVATE_DEPS vantor_device_base_bitfield util_status_builder compat_absl_log absl::strings)
tolva_test(NAME vantor_device_inference_buffer_test
  SRCS allocator_test.cc buffer_test.cc deferred_buffer_test.cc
  DEPS vantor_device_inference_buffer)
