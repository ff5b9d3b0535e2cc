# The trace-event recorder: per-thread buffers of timed events appended
# without a lock, event definitions and zones, the runtime that owns the
# buffers of threads and tasks, and the trace file that saves write.
tolva_library(NAME tracing_recorder
  SRCS event_buffer.cc event_definition.cc output_buffer.cc runtime.cc
  HDRS event_buffer.h event_definition.h output_buffer.h runtime.h
  DEPS absl::synchronization absl::flat_hash_map absl::config
  PRIVATE_DEPS absl::strings absl::endian)
tolva_test(NAME tracing_recorder_test
  SRCS event_buffer_test.cc event_definition_test.cc runtime_test.cc trace_file_test.cc
  DEPS tracing_recorder testing_trace_reader testing_scratch_dir testing_read_file ZLIB::ZLIB)
tolva_benchmark(NAME tracing_recorder_benchmark
  SRCS event_buffer_benchmark.cc trace_file_benchmark.cc
  DEPS tracing_recorder testing_scratch_dir)
