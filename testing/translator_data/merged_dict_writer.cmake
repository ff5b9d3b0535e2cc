tolva_library(NAME testing_merged_dict_writer
  SRCS merged_dict_writer.cc
  HDRS merged_dict_writer.h
  DEPS translating_native_app_dictionary_format absl::strings compat_absl_log)
