# Process and system information and the mapping iterator.
tolva_library(NAME base_sysinfo
  SRCS proc_maps_iterator.cc sysinfo.cc
  HDRS proc_maps_iterator.h sysinfo.h
  DEPS base_call_once absl::base absl::flags absl::raw_logging_internal absl::str_format
       absl::strings absl::synchronization absl::time compat_absl_log ${CMAKE_DL_LIBS})
tolva_test(NAME base_sysinfo_test SRCS proc_maps_iterator_test.cc sysinfo_test.cc
  DEPS base_sysinfo absl::flags)
