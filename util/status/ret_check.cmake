tolva_library(NAME util_ret_check
  SRCS ret_check.cc
  HDRS ret_check.h
  DEPS util_status_builder util_status compat_absl_log compat_absl_source_location
       absl::flags absl::status absl::statusor)
tolva_test(NAME util_ret_check_test SRCS ret_check_test.cc DEPS util_ret_check testing_log_capture)
