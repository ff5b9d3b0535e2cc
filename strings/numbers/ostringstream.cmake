tolva_library(NAME strings_ostringstream SRCS ostringstream.cc HDRS ostringstream.h)
tolva_test(NAME strings_ostringstream_test SRCS ostringstream_test.cc DEPS strings_ostringstream)
