# Stack dumps through writer functions, and the signal-handler settings.
tolva_library(NAME base_stack_trace
  SRCS signal_handler_settings.cc stack_trace.cc
  HDRS signal_handler_settings.h stack_trace.h
  DEPS absl::base absl::examine_stack absl::flags absl::stacktrace absl::strings absl::symbolize
       absl::raw_logging_internal compat_absl_log)
tolva_test(NAME base_stack_trace_test SRCS stack_trace_test.cc DEPS base_stack_trace)
