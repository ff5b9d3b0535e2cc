# Resource limits, memory locking and the classification of image sections.
tolva_library(NAME base_resource_limits
  SRCS resource_limits.cc section_classification.cc
  HDRS resource_limits.h section_classification.h
  DEPS base_startup_flags base_sysinfo absl::flags absl::str_format absl::strings
       absl::synchronization compat_absl_log)
tolva_test(NAME base_resource_limits_test SRCS resource_limits_test.cc
  section_classification_test.cc
  DEPS base_resource_limits base_commandlineflags base_startup_flags base_sysinfo
       testing_log_capture absl::flags)
