tolva_library(NAME base_stack_trace
  SRCS stack_trace.cc
  HDRS stack_trace.h
  DEPS absl::base absl::flags absl::symbolize absl::raw_logging_internal)
tolva_test(NAME base_stack_trace_test SRCS stack_trace_test.cc DEPS base_stack_trace)
