# The start-up initialiser registry. Every library that declares an
# initialiser is linked whole, and so is this one.
tolva_library(NAME base_ostrand_initializer
  SRCS ostrand_initializer.cc
  HDRS ostrand_initializer.h
  DEPS base_startup_flags absl::synchronization absl::time compat_absl_log
  ALWAYSLINK)
tolva_test(NAME base_ostrand_initializer_test SRCS ostrand_initializer_test.cc
  DEPS base_ostrand_initializer base_commandlineflags base_startup_flags testing_log_capture
       absl::flags)
