tolva_library(NAME testing_zip_writer
  SRCS zip_writer.cc
  HDRS zip_writer.h
  DEPS absl::status
  PRIVATE_DEPS absl::strings PkgConfig::MINIZIP)
