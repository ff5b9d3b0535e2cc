# V1 flags over Abseil's flag registry, and the process's command line.
tolva_library(NAME base_commandlineflags
  SRCS commandlineflags.cc
  HDRS commandlineflags.h
  DEPS absl::flags absl::flags_commandlineflag absl::flags_commandlineflag_internal
       absl::flags_internal absl::flags_parse absl::flags_private_handle_accessor
       absl::flags_reflection absl::flags_usage absl::raw_logging_internal
       absl::strings absl::synchronization compat_absl_log compat_absl_source_location)
tolva_library(NAME base_commandline
  SRCS commandline.cc
  HDRS commandline.h
  DEPS base_build_data base_call_once base_commandlineflags absl::flags_parse
       absl::flags_program_name absl::flags_usage absl::flags_usage_internal
       absl::flat_hash_set absl::strings compat_absl_log)
tolva_test(NAME base_commandlineflags_test
  SRCS commandlineflags_test.cc commandline_test.cc
  DEPS base_commandline base_commandlineflags testing_log_capture absl::flags)
