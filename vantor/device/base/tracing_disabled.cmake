# The trace-saving flags of a build without trace saving, and their
# start-up check.
tolva_library(NAME vantor_device_base_tracing_disabled
  SRCS tracing_disabled.cc
  HDRS tracing_disabled.h
  DEPS absl::flags
  PRIVATE_DEPS compat_absl_log)
tolva_test(NAME vantor_device_base_tracing_disabled_test SRCS tracing_disabled_test.cc
  DEPS vantor_device_base_tracing_disabled testing_log_capture)
