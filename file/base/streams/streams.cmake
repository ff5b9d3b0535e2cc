# Completions of asynchronous file operations.
tolva_library(NAME file_base_async_io
  SRCS async_io.cc
  HDRS async_io.h
  DEPS base_callback base_cycle_timer absl::synchronization absl::time)
tolva_test(NAME file_base_async_io_test SRCS async_io_test.cc DEPS file_base_async_io)
# Message wire form over Cords without flattening them.
tolva_library(NAME file_base_cord_stream
  SRCS cord_stream.cc
  HDRS cord_stream.h
  DEPS absl::cord absl::strings protobuf::libprotobuf compat_absl_log)
# Messages the tests read and write.
tolva_proto_library(NAME file_base_whole_file_test_proto PROTOS whole_file_test.proto)
tolva_test(NAME file_base_cord_stream_test SRCS cord_stream_test.cc
  DEPS file_base_cord_stream file_base_whole_file_test_proto)
