# Fibers and bundles, their host-thread pool, schedulers and domains,
# channels, select and the combining lock. The thread exit handler that
# clears a thread's fiber registers at load time: linked whole.
tolva_library(NAME thread_fiber
  SRCS channel.cc combiner_lock.cc fiber.cc fiber_domain.cc fiber_thread_pool.cc scheduler.cc
       select.cc
  HDRS channel.h combiner_lock.h fiber.h fiber_domain.h fiber_thread_pool.h scheduler.h select.h
  DEPS thread_thread thread_timed_call thread_wait_state base_arena base_call_once base_context
       base_fiber_name base_ostrand_initializer base_per_thread base_profiling_hooks
       base_scheduling base_sysinfo base_walltime perftools_tracing util_time_clock
       absl::any_invocable absl::base absl::flags absl::flat_hash_map absl::flat_hash_set
       absl::function_ref absl::hash absl::inlined_vector absl::strings absl::synchronization
       absl::time compat_absl_log
  ALWAYSLINK)
tolva_test(NAME thread_fiber_test
  SRCS channel_test.cc combiner_lock_test.cc fiber_domain_test.cc fiber_test.cc
       fiber_thread_pool_test.cc scheduler_test.cc select_test.cc
  DEPS thread_fiber base_context base_scheduling testing_log_capture util_time_clock absl::flags absl::synchronization)
tolva_benchmark(NAME thread_fiber_benchmark SRCS combiner_lock_benchmark.cc channel_benchmark.cc
  DEPS thread_fiber absl::synchronization)
