# Verified flat-buffer files read in place (pipeline files and their
# executables), and formatters of targets and executables.
tolva_library(NAME vantor_device_inference_flatbuffer_util
  SRCS flatbuffer_util.cc
  HDRS flatbuffer_util.h
  DEPS vantor_device_inference_types vantor_device_inference_pipeline_def_fbs
       util_status_builder absl::status absl::statusor absl::span absl::strings
  PRIVATE_DEPS absl::strerror)
tolva_test(NAME vantor_device_inference_flatbuffer_util_test SRCS flatbuffer_util_test.cc
  DEPS vantor_device_inference_flatbuffer_util testing_pipeline_file_writer testing_scratch_dir)
