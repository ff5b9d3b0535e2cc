# Library hooks: flags with update callbacks registered at load time, and
# the critical time-zone table.
tolva_library(NAME base_library_hooks
  SRCS library_hooks.cc critical_zoneinfo_data.cc
  HDRS library_hooks.h file_toc.h
  DEPS absl::flags absl::hashtablez_sampler absl::cord_internal absl::cordz_functions
       absl::raw_logging_internal absl::strings absl::synchronization absl::time
       protobuf::libprotobuf
  ALWAYSLINK)
tolva_test(NAME base_library_hooks_test SRCS library_hooks_test.cc
  DEPS base_library_hooks absl::flags absl::time testing_log_capture)

# The flag-file text parser.
tolva_library(NAME base_flag_text
  SRCS flag_text.cc
  HDRS flag_text.h
  DEPS base_commandline base_commandlineflags base_logging absl::flags absl::flags_internal
       absl::flags_parse absl::flags_private_handle_accessor absl::flags_reflection
       absl::flags_usage absl::flags_usage_internal absl::strings compat_absl_log)
tolva_test(NAME base_flag_text_test SRCS flag_text_test.cc
  DEPS base_flag_text base_commandline base_commandlineflags testing_log_capture
       testing_scratch_dir absl::flags)

# Process initialisation: registers its two flag-parsing module
# initialisers, so linked whole.
tolva_library(NAME base_init_ostrand
  SRCS init_ostrand.cc
  HDRS init_ostrand.h
  DEPS base_build_data base_commandline base_commandlineflags base_failure_callbacks
       base_kernel_version base_library_hooks base_logging
       base_ostrand_initializer base_process_hooks base_resource_limits base_stack_trace
       base_startup_flags base_sysinfo tolva_profiler absl::flags absl::flags_usage
       absl::flags_usage_internal absl::base
       absl::strings absl::symbolize absl::synchronization absl::time compat_absl_log
  ALWAYSLINK)
tolva_test(NAME base_init_ostrand_test SRCS init_ostrand_test.cc
  DEPS base_init_ostrand base_commandlineflags base_ostrand_initializer base_startup_flags
       testing_log_capture absl::flags)
tolva_benchmark(NAME base_init_ostrand_benchmark SRCS init_ostrand_benchmark.cc
  DEPS base_init_ostrand absl::synchronization)

# Log directories and user and group look-ups; flags registered at load
# time.
tolva_library(NAME base_log_directories
  SRCS log_directories.cc
  HDRS log_directories.h
  DEPS absl::flags absl::leak_check absl::synchronization absl::time
  ALWAYSLINK)
tolva_test(NAME base_log_directories_test SRCS log_directories_test.cc
  DEPS base_log_directories)
