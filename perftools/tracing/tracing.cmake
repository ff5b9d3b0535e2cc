# Synchronous tracing: listeners, their multiplexer, the per-thread strand
# state and the synchronous-tracing context of a trace context.
tolva_library(NAME perftools_tracing
  SRCS string.cc sync_context.cc trace_event_listener.cc
  HDRS string.h sync_context.h trace_event_listener.h
  DEPS absl::base absl::strings compat_absl_log)
tolva_test(NAME perftools_tracing_test
  SRCS string_test.cc sync_context_test.cc
  DEPS perftools_tracing testing_log_capture)
