# The trace-event recorder: per-thread buffers of timed events appended
# without a lock, event definitions and zones, and the runtime that owns the
# buffers of threads and tasks.
tolva_library(NAME tracing_recorder
  SRCS event_buffer.cc event_definition.cc runtime.cc
  HDRS event_buffer.h event_definition.h runtime.h
  DEPS absl::synchronization absl::flat_hash_map
  PRIVATE_DEPS absl::strings)
tolva_test(NAME tracing_recorder_test
  SRCS event_buffer_test.cc event_definition_test.cc runtime_test.cc
  DEPS tracing_recorder)
tolva_benchmark(NAME tracing_recorder_benchmark
  SRCS event_buffer_benchmark.cc
  DEPS tracing_recorder)
