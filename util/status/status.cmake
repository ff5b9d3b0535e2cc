tolva_library(NAME util_status
  SRCS error_codes.cc error_space.cc status.cc
  HDRS error_codes.h error_space.h status.h
  DEPS absl::status absl::strings absl::cord absl::synchronization absl::flat_hash_map
       absl::flags absl::strerror compat_absl_source_location base_stack_trace)
tolva_test(NAME util_status_test SRCS error_space_test.cc status_test.cc DEPS util_status)
