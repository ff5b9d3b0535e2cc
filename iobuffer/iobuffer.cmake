# Data buffers (chains of shareable blocks with their positions) and the IO
# buffer with its read position and descriptor transfers.
tolva_library(NAME iobuffer
  SRCS databuffer.cc iobuffer.cc
  HDRS databuffer.h iobuffer.h
  DEPS strings_byte_sink strings_memblock strings_cord absl::cord absl::flags absl::strings
       compat_absl_log
  PRIVATE_DEPS util_coding)
tolva_test(NAME iobuffer_test
  SRCS databuffer_test.cc iobuffer_test.cc
  DEPS iobuffer absl::flags testing_log_capture)
tolva_benchmark(NAME iobuffer_benchmark
  SRCS databuffer_benchmark.cc iobuffer_benchmark.cc
  DEPS iobuffer absl::cord)
