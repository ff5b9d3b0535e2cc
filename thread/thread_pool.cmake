# The thread pool behind the engine's parallel work, and the process-wide
# default executor built on it.
tolva_library(NAME thread_thread_pool
  SRCS abstract_thread_pool.cc thread_pool.cc
  HDRS abstract_thread_pool.h thread_pool.h
  DEPS thread_add_after_helper thread_executor thread_live_thread thread_thread
       thread_thread_control thread_wait_state util_qtl_chunked_queue base_callback
       base_to_callback absl::strings absl::synchronization compat_absl_log)
tolva_test(NAME thread_thread_pool_test SRCS thread_pool_test.cc
  DEPS thread_thread_pool thread_live_thread base_context base_to_callback testing_log_capture
       util_time_clock absl::synchronization)
tolva_benchmark(NAME thread_thread_pool_benchmark SRCS thread_pool_benchmark.cc
  DEPS thread_thread_pool absl::synchronization)
tolva_library(NAME thread_default_executor
  SRCS default_executor.cc
  HDRS default_executor.h
  DEPS thread_thread_pool base_call_once base_sysinfo absl::flags absl::synchronization
       compat_absl_log)
tolva_test(NAME thread_default_executor_test SRCS default_executor_test.cc
  DEPS thread_default_executor thread_thread_pool absl::flags)
