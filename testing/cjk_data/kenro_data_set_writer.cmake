tolva_library(NAME testing_kenro_data_set_writer
  SRCS kenro_data_set_writer.cc
  HDRS kenro_data_set_writer.h
  DEPS absl::strings compat_absl_log)
