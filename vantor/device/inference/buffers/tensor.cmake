# Tensors over buffers, and the conversion, quantization and summaries of
# their data.
tolva_library(NAME vantor_device_inference_tensor
  SRCS quantization_util.cc tensor.cc tensor_util.cc
  HDRS element_cast.h quantization_util.h tensor.h tensor_util.h
  DEPS vantor_device_inference_buffer vantor_device_inference_types absl::status
       absl::statusor absl::span absl::strings
  PRIVATE_DEPS util_status_builder compat_absl_log absl::str_format)
tolva_test(NAME vantor_device_inference_tensor_test
  SRCS quantization_util_test.cc tensor_test.cc tensor_util_test.cc
  DEPS vantor_device_inference_tensor)
tolva_benchmark(NAME vantor_device_inference_quantization_benchmark
  SRCS quantization_util_benchmark.cc
  DEPS vantor_device_inference_tensor Eigen3::Eigen)
