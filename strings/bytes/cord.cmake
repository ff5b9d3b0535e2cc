tolva_library(NAME strings_cord
  SRCS cord_reader.cc cord_util.cc
  HDRS cord_reader.h cord_byte_sink.h cord_util.h
  DEPS strings_byte_sink strings_encodings absl::cord absl::flags
       absl::strings compat_absl_log)
tolva_test(NAME strings_cord_test
  SRCS cord_reader_test.cc cord_util_test.cc
  DEPS strings_cord testing_log_capture)
