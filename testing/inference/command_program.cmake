tolva_library(NAME testing_command_program
  SRCS command_program.cc
  HDRS command_program.h
  DEPS testing_device_test_rig testing_host_test_driver vantor_device_inference_scheduler
       absl::status absl::strings absl::span
  PRIVATE_DEPS testing_pipeline_file_writer vantor_device_inference_command_encoder
       vantor_device_inference_session_flags util_status_builder compat_absl_log absl::flags)
