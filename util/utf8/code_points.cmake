# ICU-style code-point stepping over UTF-8.
tolva_library(NAME util_utf8_code_points
  SRCS code_points.cc
  HDRS code_points.h
  DEPS ICU::uc absl::strings)

tolva_test(NAME util_utf8_code_points_test
  SRCS code_points_test.cc
  DEPS util_utf8_code_points testing_guarded_buffer)
