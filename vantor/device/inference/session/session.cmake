# Inference sessions: a pipeline loaded onto the devices with one tensor per
# feed and fetch, the recording of its runs and steps, and the creation of a
# model's sessions from its pipeline files.
tolva_library(NAME vantor_device_inference_session
  SRCS inference_session_encoder.cc inference_session_encoder_util.cc
       inference_session_state.cc
  HDRS inference_session_encoder.h inference_session_encoder_util.h inference_session_state.h
  DEPS vantor_device_inference_command_encoder vantor_device_inference_device
       vantor_device_inference_tensor vantor_device_inference_buffer vantor_device_inference_types
       vantor_device_inference_pipeline_def_fbs vantor_device_inference_pipeline_ref_proto
       vantor_device_inference_flatbuffer_util absl::flat_hash_map absl::status absl::statusor
       absl::span absl::strings
  PRIVATE_DEPS vantor_device_inference_session_flags file_package_dir util_path util_status_builder
       compat_absl_log absl::flags)
tolva_test(NAME vantor_device_inference_session_test
  SRCS inference_session_encoder_test.cc
  DEPS vantor_device_inference_session vantor_device_inference_scheduler
       vantor_device_inference_session_flags vantor_device_inference_driver_tflite
       testing_host_test_driver testing_pipeline_file_writer testing_log_capture
       testing_scratch_dir compat_tflite absl::flags)
tolva_benchmark(NAME vantor_device_inference_scheduler_benchmark
  SRCS scheduler_benchmark.cc
  DEPS vantor_device_inference_session vantor_device_inference_scheduler
       vantor_device_inference_driver_tflite testing_bare_interpreter testing_pipeline_file_writer
       compat_tflite)
