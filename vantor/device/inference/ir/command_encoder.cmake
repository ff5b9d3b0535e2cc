# The command encoder that records an inference step as IR commands.
tolva_library(NAME vantor_device_inference_command_encoder
  SRCS command_encoder.cc
  HDRS command_encoder.h
  DEPS vantor_device_inference_ir vantor_device_inference_device vantor_device_inference_tensor
       vantor_device_inference_buffer vantor_device_inference_types vantor_device_inference_sync
       vantor_device_base_intrusive_list base_arena absl::flat_hash_map absl::status
       absl::statusor absl::span absl::time
  PRIVATE_DEPS vantor_device_inference_flatbuffer_util util_status util_status_builder
               compat_absl_log)
tolva_test(NAME vantor_device_inference_command_encoder_test
  SRCS command_encoder_test.cc
  DEPS vantor_device_inference_command_encoder testing_host_test_driver
       testing_pipeline_file_writer absl::strings)
tolva_benchmark(NAME vantor_device_inference_command_encoder_benchmark
  SRCS command_encoder_benchmark.cc
  DEPS vantor_device_inference_command_encoder testing_device_test_rig)
