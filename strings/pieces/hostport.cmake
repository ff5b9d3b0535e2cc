tolva_library(NAME strings_hostport
  SRCS hostport.cc
  HDRS hostport.h
  DEPS absl::strings strings_edit)
tolva_test(NAME strings_hostport_test SRCS hostport_test.cc DEPS strings_hostport)
