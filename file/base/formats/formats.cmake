# Names of sharded data sets: specs, shard file names and their patterns.
tolva_library(NAME file_base_sharded
  SRCS sharded.cc
  HDRS sharded.h
  DEPS file_base_file file_base_options util_path util_glob PkgConfig::RE2 absl::status
       absl::statusor absl::strings absl::str_format)
tolva_test(NAME file_base_sharded_test SRCS sharded_test.cc
  DEPS file_base_sharded testing_fake_file_factory testing_init_ostrand_environment)
# Byte ranges of an open file presented as files of their own.
tolva_library(NAME file_base_subrange_file
  SRCS subrange_file.cc
  HDRS subrange_file.h
  DEPS file_base_file iobuffer compat_absl_log absl::status absl::statusor absl::strings
       absl::synchronization absl::function_ref)
tolva_test(NAME file_base_subrange_file_test SRCS subrange_file_test.cc
  DEPS file_base_subrange_file file_memfile_memory_file testing_log_capture)
# Checkpoint files: an append-only log of key/value records.
tolva_library(NAME file_base_checkpoint
  SRCS checkpoint.cc
  HDRS checkpoint.h
  DEPS file_base_file file_base_subrange_file util_path base_callback base_cycle_timer
       util_hash PkgConfig::RE2 compat_absl_log absl::flags absl::flat_hash_map
       absl::flat_hash_set absl::status absl::strings absl::time absl::cord absl::span)
tolva_test(NAME file_base_checkpoint_test SRCS checkpoint_test.cc
  DEPS file_base_checkpoint testing_fake_file_factory testing_log_capture absl::flags
       absl::flags_reflection)
tolva_benchmark(NAME file_base_checkpoint_benchmark SRCS checkpoint_benchmark.cc
  DEPS file_base_checkpoint testing_fake_file_factory util_hash base_startup_flags
       absl::strings absl::str_format)
tolva_benchmark(NAME file_base_sharded_benchmark SRCS sharded_benchmark.cc
  DEPS file_base_sharded absl::str_format)
