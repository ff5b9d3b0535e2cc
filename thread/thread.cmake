# Threads with checked options, their exit handlers, watchdogs, all-thread
# stack dumps and the watcher threads. The allocator's background-thread
# initialiser registers at load time: linked whole.
tolva_library(NAME thread_thread
  SRCS thread.cc thread_stacks.cc thread_watchers.cc watchdog.cc
  HDRS closure_thread.h thread.h thread_stacks.h watchdog.h
  DEPS thread_live_thread thread_os_semaphore thread_thread_control thread_wait_state
       base_callback base_context base_failure_callbacks base_fiber_name base_malloc_extension
       base_ostrand_initializer base_raw_printer base_scheduling base_stack_trace
       util_time_clock absl::any_invocable absl::base absl::flags
       absl::strings absl::synchronization absl::time compat_absl_log
  ALWAYSLINK)
tolva_test(NAME thread_thread_test SRCS thread_test.cc thread_stacks_test.cc watchdog_test.cc
  DEPS thread_thread base_context base_stack_trace util_time_clock absl::flags
       absl::synchronization PkgConfig::RE2)
