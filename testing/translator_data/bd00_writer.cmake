tolva_library(NAME testing_bd00_writer
  SRCS bd00_writer.cc
  HDRS bd00_writer.h
  DEPS absl::strings
  PRIVATE_DEPS translating_offline_dictionary_fbs PkgConfig::MARISA)
