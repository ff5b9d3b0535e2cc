# Waiting with deadlines on reference-counted waitable objects, and the
# pipe-backed manual-reset event.
tolva_library(NAME vantor_device_base_wait_handle
  SRCS wait_handle.cc
  HDRS ref_ptr.h wait_handle.h
  DEPS absl::status absl::statusor absl::time absl::span
  PRIVATE_DEPS util_status util_status_builder compat_absl_log absl::inlined_vector absl::strings)
tolva_test(NAME vantor_device_base_wait_handle_test SRCS wait_handle_test.cc
  DEPS vantor_device_base_wait_handle)
