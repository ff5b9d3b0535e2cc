# Device drivers, their queues and executables, the driver registry, the
# host-memory allocator and queue that drivers build on, and the device
# manager that loads pipelines onto the drivers. Linked whole: it declares
# the module initialiser that makes the driver registry.
tolva_library(NAME vantor_device_inference_device
  SRCS device_driver.cc device_driver_registry.cc device_executable.cc device_executable_set.cc
       device_manager.cc device_placement.cc device_placement_resolver.cc device_queue.cc
       host_local_allocator.cc host_local_device_queue.cc
  HDRS device_driver.h device_driver_registry.h device_executable.h device_executable_set.h
       device_manager.h device_placement.h device_placement_resolver.h device_queue.h
       host_local_allocator.h host_local_device_queue.h
  DEPS vantor_device_inference_buffer vantor_device_inference_sync vantor_device_inference_types
       vantor_device_inference_flatbuffer_util vantor_device_inference_pipeline_def_fbs util_bitmap
       strings_ostringstream absl::status absl::statusor absl::span absl::strings
       absl::synchronization absl::flat_hash_map absl::inlined_vector absl::time
  PRIVATE_DEPS base_ostrand_initializer vantor_device_base_bitfield vantor_device_base_wait_handle
       util_status util_status_builder compat_absl_log
  ALWAYSLINK)
tolva_test(NAME vantor_device_inference_device_test
  SRCS device_driver_registry_test.cc device_manager_test.cc device_queue_test.cc
  DEPS vantor_device_inference_device testing_host_test_driver testing_pipeline_file_writer
       absl::strings)
