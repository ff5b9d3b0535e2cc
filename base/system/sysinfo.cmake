# Process and system information, the mapping iterator, and the empty
# profiling and census hooks.
tolva_library(NAME base_sysinfo
  SRCS proc_maps_iterator.cc sysinfo.cc
  HDRS proc_maps_iterator.h sysinfo.h
  DEPS base_call_once absl::base absl::flags absl::raw_logging_internal absl::str_format
       absl::strings absl::synchronization absl::time compat_absl_log ${CMAKE_DL_LIBS})
tolva_library(NAME base_profiling_hooks
  SRCS profiling_hooks.cc
  HDRS profiling_hooks.h
  DEPS base_context)
tolva_test(NAME base_sysinfo_test SRCS proc_maps_iterator_test.cc sysinfo_test.cc
  profiling_hooks_test.cc
  DEPS base_sysinfo base_profiling_hooks base_context absl::flags)
