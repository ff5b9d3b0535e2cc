# The live-thread registry and run-in-thread signalling. The main thread
# registers from a static initialiser: linked whole.
tolva_library(NAME thread_os_semaphore
  SRCS os_semaphore.cc
  HDRS os_semaphore.h
  DEPS Threads::Threads)
tolva_library(NAME thread_live_thread
  SRCS live_thread.cc run_in_thread.cc
  HDRS live_thread.h run_in_thread.h
  DEPS base_fiber_name base_per_thread base_stack_trace thread_os_semaphore absl::base
       absl::synchronization
       compat_absl_log
  ALWAYSLINK)
tolva_test(NAME thread_live_thread_test SRCS live_thread_test.cc run_in_thread_test.cc
  DEPS thread_live_thread thread_wait_state)
