# The file library's per-call options with their stat and per-operation
# schemas, and the record of one file call. ALWAYSLINK: the options hold
# protobuf Any fields, and the schemas must be known to the runtime's pool
# wherever one is unpacked.
tolva_proto_library(NAME file_base_options_proto ALWAYSLINK
  PROTOS stat.proto operation_options.proto file_options.proto
  DEPS net_base_traffic_class_proto security_credential_token_proto security_rpc_proto)
tolva_library(NAME file_base_operation
  SRCS operation.cc
  HDRS operation.h
  DEPS file_base_options_proto net_base_traffic_class stats_census_cid base_context
       util_priority util_status absl::flags absl::status absl::time compat_absl_log)
tolva_test(NAME file_base_test
  SRCS stat_test.cc options_test.cc operation_test.cc
  DEPS file_base_operation file_base_options_proto testing_proto_fields testing_log_capture)
# The file library's own messages: encryption request, file properties and
# the recursion markers that ride in a status's message set.
tolva_proto_library(NAME file_base_file_properties_proto ALWAYSLINK
  PROTOS file_properties.proto
  DEPS file_base_options_proto util_status_cc_proto)
tolva_library(NAME file_base_options
  SRCS options.cc file_stat.cc
  HDRS options.h file_stat.h file_open_options.h
  DEPS file_base_options_proto file_base_file_properties_proto base_call_once
       absl::base absl::status absl::statusor absl::strings absl::int128 absl::span)
tolva_test(NAME file_base_options_test
  SRCS presets_test.cc file_stat_test.cc file_open_options_test.cc
  DEPS file_base_options file_base_file_properties_proto util_status_proto_util
       util_status_file_op_error_space)
# Completions of asynchronous file operations.
tolva_library(NAME file_base_async_io
  SRCS async_io.cc
  HDRS async_io.h
  DEPS base_callback base_cycle_timer absl::synchronization absl::time)
tolva_test(NAME file_base_async_io_test SRCS async_io_test.cc DEPS file_base_async_io)
# The file interface and its factory registry, with the operations by name
# (path, compatibility, recursive deletion, bulk) that the registry's default
# bodies and each other call; closers, whole-file reading and writing, and
# the input buffer.
tolva_library(NAME file_base_file
  SRCS canonical_name.cc file.cc file_factory.cc filename.cc path_operations.cc
       compatibility.cc recursive_delete.cc bulk.cc file_closer.cc helpers.cc input_buffer.cc
       aio_pipe.cc output_buffer.cc transfers.cc
  HDRS canonical_name.h file.h file_factory.h filename.h path_operations.h compatibility.h
       recursive_delete.h bulk.h file_closer.h helpers.h input_buffer.h aio_pipe.h free_list.h
       output_buffer.h transfers.h
  DEPS file_base_cord_stream file_base_async_io iobuffer protobuf::libprotobuf
       file_bandwidthlimit thread_thread_local base_call_once strings_cord
       file_base_options file_base_operation file_base_options_proto
       file_base_file_properties_proto util_path util_qtl_compacttrie util_glob util_status
       util_status_proto_util util_status_file_op_error_space base_init_ostrand base_per_thread
       base_context base_request_priority strings_cord strings_memblock thread_fiber compat_absl_log
       absl::flags absl::flat_hash_map absl::flat_hash_set absl::function_ref absl::int128
       absl::status absl::statusor absl::strings absl::synchronization absl::time absl::cord)
tolva_test(NAME file_base_file_test
  SRCS file_factory_test.cc file_test.cc filename_test.cc path_operations_test.cc
       compatibility_test.cc recursive_delete_test.cc bulk_test.cc
  DEPS file_base_file testing_fake_file_factory testing_init_ostrand_environment
       testing_log_capture util_status util_status_file_op_error_space util_status_proto_util
       base_context absl::time)
# The buffered writer, its asynchronous write pipe and the open-file transfers.
tolva_test(NAME file_base_output_test
  SRCS output_buffer_test.cc aio_pipe_test.cc transfers_test.cc
  DEPS file_base_file testing_fake_async_file testing_fake_file_factory testing_log_capture
       file_bandwidthlimit absl::flags absl::flags_reflection absl::strings)
tolva_benchmark(NAME file_base_output_buffer_benchmark SRCS output_buffer_benchmark.cc
  DEPS file_base_file base_startup_flags)
# Names of sharded data sets: specs, shard file names and their patterns.
tolva_library(NAME file_base_sharded
  SRCS sharded.cc
  HDRS sharded.h
  DEPS file_base_file file_base_options util_path util_glob PkgConfig::RE2 absl::status
       absl::statusor absl::strings absl::str_format)
tolva_test(NAME file_base_sharded_test SRCS sharded_test.cc
  DEPS file_base_sharded testing_fake_file_factory)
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
