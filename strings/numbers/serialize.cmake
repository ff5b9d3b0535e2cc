tolva_library(NAME strings_serialize
  SRCS serialize.cc
  HDRS serialize.h
  DEPS absl::base absl::strings compat_absl_log)
tolva_test(NAME strings_serialize_test SRCS serialize_test.cc DEPS strings_serialize)
