# The runtime's process-wide flags with target selection, and the command
# buffer that optimises and issues the encoders of a submission window.
tolva_library(NAME vantor_device_inference_session_flags
  SRCS inference_session_flags.cc
  HDRS inference_session_flags.h
  DEPS vantor_device_inference_device vantor_device_inference_types
       vantor_device_inference_pipeline_def_fbs absl::flags absl::statusor absl::span
  PRIVATE_DEPS util_status_builder compat_absl_log absl::strings)
tolva_library(NAME vantor_device_inference_command_buffer
  SRCS command_buffer.cc
  HDRS command_buffer.h
  DEPS vantor_device_inference_command_encoder vantor_device_inference_ir
       vantor_device_inference_device vantor_device_inference_sync vantor_device_base_intrusive_list
       absl::status absl::statusor
  PRIVATE_DEPS vantor_device_inference_session_flags vantor_device_inference_optimizer
       util_status util_status_builder compat_absl_log absl::flags)
tolva_test(NAME vantor_device_inference_command_buffer_test
  SRCS command_buffer_test.cc inference_session_flags_test.cc level_agreement_test.cc
  DEPS vantor_device_inference_command_buffer vantor_device_inference_session_flags
       vantor_device_inference_optimizer testing_device_test_rig testing_host_test_driver
       testing_pipeline_file_writer testing_command_program testing_log_capture absl::flags
       absl::strings)
tolva_benchmark(NAME vantor_device_inference_command_buffer_benchmark
  SRCS command_buffer_benchmark.cc
  DEPS vantor_device_inference_command_buffer vantor_device_inference_session_flags
       testing_device_test_rig absl::flags)
