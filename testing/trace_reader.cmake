# Reads trace files back for tests.
tolva_library(NAME testing_trace_reader
  SRCS trace_reader.cc
  HDRS trace_reader.h
  DEPS absl::status absl::strings)
