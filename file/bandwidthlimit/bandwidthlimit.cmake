# Pacing of file copies to a byte rate, with an optional queue of copy events.
tolva_library(NAME file_bandwidthlimit
  SRCS bandwidthlimit.cc
  HDRS bandwidthlimit.h
  DEPS base_cycle_timer absl::flags absl::synchronization absl::time absl::strings
       compat_absl_log)
tolva_test(NAME file_bandwidthlimit_test SRCS bandwidthlimit_test.cc
  DEPS file_bandwidthlimit absl::flags_reflection)
