# The optimisation passes over command blocks and the transient buffer
# allocators they plan memory with.
tolva_library(NAME vantor_device_inference_optimizer
  SRCS allocation_passes.cc device_placement_pass.cc dispatch_coalescing_pass.cc
       memory_hazards.cc redundant_access_elimination_pass.cc simplification_passes.cc
       transient_buffer_allocator.cc
  HDRS allocation_passes.h block_pass.h device_placement_pass.h dispatch_coalescing_pass.h
       memory_hazards.h redundant_access_elimination_pass.h simplification_passes.h
       transient_buffer_allocator.h
  DEPS vantor_device_inference_ir vantor_device_inference_device vantor_device_inference_buffer
       util_bitmap absl::status absl::statusor absl::function_ref
  PRIVATE_DEPS vantor_device_base_intrusive_list vantor_device_inference_flatbuffer_util util_status
       util_status_builder compat_absl_log absl::flat_hash_map absl::flat_hash_set absl::strings)
tolva_test(NAME vantor_device_inference_optimizer_test
  SRCS allocation_passes_test.cc device_placement_pass_test.cc dispatch_coalescing_pass_test.cc
       redundant_access_elimination_pass_test.cc simplification_passes_test.cc
       transient_buffer_allocator_test.cc
  DEPS vantor_device_inference_optimizer vantor_device_inference_command_encoder
       testing_host_test_driver testing_device_test_rig testing_log_capture absl::strings)
tolva_benchmark(NAME vantor_device_inference_optimizer_benchmark
  SRCS allocation_passes_benchmark.cc
  DEPS vantor_device_inference_optimizer vantor_device_inference_command_encoder
       testing_host_test_driver testing_device_test_rig)
