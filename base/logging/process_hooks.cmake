# Process hooks: the raw logger's prefix and abort hooks, the logging
# support's switches, the task status file, the effective user id and the
# per-message-type log filters.
tolva_library(NAME base_process_hooks
  SRCS effective_user.cc log_filter.cc logging_support.cc raw_logging_hooks.cc task_status.cc
  HDRS effective_user.h log_filter.h logging_support.h proto2_message.h raw_logging_hooks.h
       task_status.h
  DEPS base_call_once base_stack_trace absl::examine_stack absl::flat_hash_map
       absl::raw_logging_internal absl::strings absl::time compat_absl_log)
tolva_test(NAME base_process_hooks_test SRCS process_hooks_test.cc
  DEPS base_process_hooks testing_log_capture testing_read_file testing_scratch_dir
    protobuf::libprotobuf)
