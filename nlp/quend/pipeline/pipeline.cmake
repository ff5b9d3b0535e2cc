# The function-graph pipeline: its messages, the function classes with their
# registry and composers, and the builder of execution graphs.
tolva_proto_library(NAME nlp_quend_pipeline_pipeline_proto PROTOS pipeline.proto)
tolva_library(NAME nlp_quend_pipeline_function
  SRCS function.cc composite_function.cc
  HDRS function.h composite_function.h
  DEPS nlp_quend_pipeline_pipeline_proto util_registration absl::status absl::statusor
       absl::strings
  PRIVATE_DEPS util_status_builder absl::str_format)
tolva_library(NAME nlp_quend_pipeline_pipeline
  SRCS pipeline.cc
  HDRS pipeline.h
  DEPS nlp_quend_pipeline_function nlp_quend_pipeline_pipeline_proto absl::flat_hash_map
       absl::flat_hash_set absl::status absl::statusor absl::strings
  PRIVATE_DEPS nlp_quend_utils_portable_init_ostrand file_base_file file_base_options
               util_ret_check util_status_builder compat_absl_log absl::str_format)
tolva_test(NAME nlp_quend_pipeline_test
  SRCS pipeline_proto_test.cc function_test.cc pipeline_test.cc
  DEPS nlp_quend_pipeline_pipeline nlp_quend_pipeline_function nlp_quend_pipeline_pipeline_proto
       file_memfile testing_init_ostrand_environment testing_log_capture)
