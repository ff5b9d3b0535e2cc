# Execution contexts and trace contexts: the per-thread current context,
# its scopes and builder, tracers, and the kernel-trace encodings.
tolva_library(NAME base_context
  SRCS context.cc trace_context.cc
  HDRS context.h reference_tracker.h trace_context.h
  DEPS base_call_once base_per_thread base_process_hooks base_stack_trace perftools_tracing
       absl::base absl::flags absl::flat_hash_map absl::time compat_absl_log
       compat_absl_source_location)
tolva_test(NAME base_context_test SRCS context_test.cc trace_context_test.cc
  DEPS base_context testing_log_capture absl::flags)
tolva_benchmark(NAME base_context_benchmark SRCS context_benchmark.cc
  DEPS base_context base_per_thread)
