tolva_library(NAME testing_fake_async_file
  SRCS fake_async_file.cc
  HDRS fake_async_file.h
  DEPS file_base_file iobuffer absl::status absl::strings absl::synchronization)
