tolva_library(NAME strings_byte_sink
  SRCS byte_sink.cc byte_source.cc
  HDRS byte_sink.h byte_source.h type_id.h
  DEPS absl::strings compat_absl_log)
tolva_test(NAME strings_byte_sink_test
  SRCS byte_sink_test.cc
  DEPS strings_byte_sink testing_log_capture)
