tolva_library(NAME testing_sorted_array_writer
  SRCS sorted_array_writer.cc
  HDRS sorted_array_writer.h
  DEPS i18n_cjk_c2c_dictionary compat_absl_log)
