# Message wire form over Cords without flattening them.
tolva_library(NAME file_base_cord_stream
  SRCS cord_stream.cc
  HDRS cord_stream.h
  DEPS absl::cord absl::strings protobuf::libprotobuf compat_absl_log)
# Messages the tests read and write.
tolva_proto_library(NAME file_base_whole_file_test_proto PROTOS whole_file_test.proto)
tolva_test(NAME file_base_cord_stream_test SRCS cord_stream_test.cc
  DEPS file_base_cord_stream file_base_whole_file_test_proto)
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
