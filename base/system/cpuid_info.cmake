tolva_library(NAME base_cpuid_info
  SRCS cpuid_info.cc
  HDRS cpuid_info.h
  DEPS absl::base absl::strings base_call_once compat_absl_log)
tolva_test(NAME base_cpuid_info_test SRCS cpuid_info_test.cc DEPS base_cpuid_info absl::strings)
