# Value types of the inference runtime: element types, shapes, quantization,
# tensor attributes, scalars and targets.
tolva_library(NAME vantor_device_inference_types
  SRCS data_type.cc quantization_params.cc scalar_value.cc shape.cc target.cc tensor_attr.cc
  HDRS data_type.h quantization_params.h scalar_value.h shape.h target.h tensor_attr.h
  DEPS vantor_device_inference_pipeline_def_fbs strings_ostringstream absl::status
       absl::statusor absl::span absl::strings
  PRIVATE_DEPS util_status_builder compat_absl_log absl::str_format)
tolva_test(NAME vantor_device_inference_types_test
  SRCS data_type_test.cc quantization_params_test.cc shape_test.cc tensor_attr_test.cc
  DEPS vantor_device_inference_types)
