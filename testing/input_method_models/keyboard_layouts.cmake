tolva_library(NAME testing_keyboard_layouts
  SRCS keyboard_layouts.cc
  HDRS keyboard_layouts.h
  DEPS i18n_input_schemas_proto)
