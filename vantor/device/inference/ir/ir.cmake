# The command IR: values and constants, commands and blocks, and the command
# kinds that move and restructure tensor data, dispatch executables, print
# values and order queues through events.
tolva_library(NAME vantor_device_inference_ir
  SRCS block.cc command.cc data_movement_commands.cc dispatch_commands.cc restructuring_commands.cc
       value.cc
  HDRS block.h command.h data_movement_commands.h dispatch_commands.h restructuring_commands.h
       value.h
  DEPS vantor_device_inference_device vantor_device_inference_tensor vantor_device_inference_sync
       vantor_device_inference_buffer vantor_device_inference_types
       vantor_device_base_intrusive_list vantor_device_inference_flatbuffer_util
       base_arena strings_ostringstream absl::status absl::statusor absl::span absl::strings
       absl::flat_hash_map absl::time
  PRIVATE_DEPS util_status util_status_builder compat_absl_log absl::flat_hash_set absl::hash)
tolva_test(NAME vantor_device_inference_ir_test
  SRCS ir_test_fixture.h block_test.cc command_test.cc data_movement_commands_test.cc
       dispatch_commands_test.cc restructuring_commands_test.cc value_test.cc
  DEPS vantor_device_inference_ir testing_host_test_driver testing_device_test_rig
       absl::strings)
tolva_benchmark(NAME vantor_device_inference_ir_benchmark
  SRCS block_benchmark.cc
  DEPS vantor_device_inference_ir testing_host_test_driver)
