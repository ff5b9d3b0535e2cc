tolva_library(NAME testing_zip_writer
  SRCS zip_writer.cc
  HDRS zip_writer.h
  DEPS absl::status absl::statusor
  PRIVATE_DEPS PkgConfig::MINIZIP ZLIB::ZLIB absl::strings)

tolva_test(NAME testing_zip_writer_test SRCS zip_writer_test.cc
  DEPS testing_zip_writer PkgConfig::MINIZIP)
