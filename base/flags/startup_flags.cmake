# The start-up flags register themselves at load time: linked whole.
tolva_library(NAME base_startup_flags
  SRCS startup_flags.cc
  HDRS startup_flags.h process_state.h
  DEPS base_commandlineflags
  ALWAYSLINK)
tolva_test(NAME base_startup_flags_test SRCS startup_flags_test.cc
  DEPS base_startup_flags)
