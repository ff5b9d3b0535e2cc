# Logging initialisation and message counters. Abseil's internal log
# function is registered at load time: linked whole.
tolva_library(NAME base_logging
  SRCS logging.cc
  HDRS logging.h
  DEPS base_call_once base_commandlineflags base_process_hooks absl::base absl::flags
       absl::leak_check absl::raw_logging_internal absl::synchronization compat_absl_log
  ALWAYSLINK)
tolva_test(NAME base_logging_test SRCS logging_test.cc
  DEPS base_logging base_commandline base_process_hooks testing_log_capture absl::flags)
