# A one-shot closure that its scheduler can cancel, run early or wait for.
tolva_library(NAME util_callback_cancellable_closure
  SRCS cancellable_closure.cc
  HDRS cancellable_closure.h
  DEPS base_callback absl::synchronization absl::time compat_absl_log)
tolva_test(NAME util_callback_cancellable_closure_test SRCS cancellable_closure_test.cc
  DEPS util_callback_cancellable_closure base_callback base_to_callback absl::synchronization)
