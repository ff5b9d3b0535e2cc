tolva_library(NAME testing_log_capture
  SRCS log_capture.cc
  HDRS log_capture.h
  DEPS compat_absl_log absl::synchronization)
