tolva_library(NAME testing_guarded_buffer
  SRCS guarded_buffer.cc
  HDRS guarded_buffer.h
  DEPS absl::strings compat_absl_log)
