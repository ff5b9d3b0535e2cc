# The phrase-based decoder's CPU and wall-clock timer.
tolva_library(NAME nlp_kestrin_base_timer
  SRCS timer.cc
  HDRS timer.h
  PRIVATE_DEPS base_sysinfo absl::time compat_absl_log)

tolva_test(NAME nlp_kestrin_base_timer_test
  SRCS timer_test.cc
  DEPS nlp_kestrin_base_timer)
