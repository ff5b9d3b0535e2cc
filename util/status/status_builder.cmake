tolva_library(NAME util_status_builder
  SRCS status_builder.cc
  HDRS status_builder.h status_macros.h
  DEPS util_status compat_absl_log compat_absl_source_location base_stack_trace
       absl::status absl::statusor absl::synchronization absl::time absl::flat_hash_map)
tolva_test(NAME util_status_builder_test SRCS status_builder_test.cc status_macros_test.cc
  DEPS util_status_builder)
