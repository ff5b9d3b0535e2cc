tolva_library(NAME testing_kenro_demo_model
  SRCS kenro_demo_model.cc
  HDRS kenro_demo_model.h
  PRIVATE_DEPS testing_kenro_model_writer)
