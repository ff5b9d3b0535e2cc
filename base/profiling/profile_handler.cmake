# CPU-profile sampling: the profiling signal's owner, the sample table that
# writes the profile file, and the per-thread timer stub.
tolva_library(NAME base_profile_handler
  SRCS posix_timer.cc profile_handler.cc profiledata.cc
  HDRS posix_timer.h profile_handler.h profiledata.h
  DEPS base_stack_trace base_sysinfo base_profiling_hooks absl::base
       absl::malloc_internal absl::raw_logging_internal absl::status absl::time compat_absl_log)
tolva_test(NAME base_profile_handler_test SRCS profile_handler_test.cc profiledata_test.cc
  DEPS base_profile_handler testing_scratch_dir testing_read_file)
tolva_benchmark(NAME base_profiledata_benchmark SRCS profiledata_benchmark.cc
  DEPS base_profile_handler)
