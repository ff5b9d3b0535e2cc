# Executors: the interface, the inline executor, delays on the timer thread,
# and cancellable scheduling.
tolva_library(NAME thread_executor
  SRCS executor.cc
  HDRS executor.h
  DEPS thread_timed_call base_callback base_context base_walltime util_time_clock
       absl::any_invocable absl::flat_hash_map absl::span absl::synchronization absl::time
       compat_absl_log)
tolva_test(NAME thread_executor_test SRCS executor_test.cc
  DEPS thread_executor thread_live_thread base_context base_to_callback util_time_clock
       absl::synchronization)
# Delayed hand-off to executors that only queue, over cancellable closures.
tolva_library(NAME thread_add_after_helper
  SRCS add_after_helper.cc
  HDRS add_after_helper.h
  DEPS thread_executor thread_timed_call util_callback_cancellable_closure base_callback
       base_to_callback base_walltime absl::flat_hash_map absl::synchronization compat_absl_log)
tolva_test(NAME thread_add_after_helper_test SRCS add_after_helper_test.cc
  DEPS thread_add_after_helper thread_executor thread_live_thread base_to_callback
       absl::synchronization)
