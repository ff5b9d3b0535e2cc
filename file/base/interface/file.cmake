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
# Whole-file reading and writing, closers and the input buffer.
tolva_test(NAME file_base_whole_file_test
  SRCS helpers_test.cc file_closer_test.cc input_buffer_test.cc
  DEPS file_base_file file_memfile_memory_file file_base_whole_file_test_proto
       testing_fake_file_factory testing_init_ostrand_environment testing_log_capture)
tolva_benchmark(NAME file_base_input_buffer_benchmark SRCS input_buffer_benchmark.cc
  DEPS file_base_file file_memfile_memory_file base_startup_flags)
# The start-up module "file", which runs after the in-memory factory's "mem"
# and exports the data directory (linked whole).
tolva_library(NAME file_base_file_module
  SRCS file_module.cc
  DEPS file_memfile stats_io_exported_variable base_ostrand_initializer absl::flags
  ALWAYSLINK)
