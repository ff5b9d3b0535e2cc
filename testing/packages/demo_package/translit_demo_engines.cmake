# The engine data of the demo packages' Korean and Chinese romanizers.
tolva_library(NAME testing_translit_demo_engines
  SRCS translit_demo_engines.cc
  HDRS translit_demo_engines.h
  DEPS i18n_input_engine_hmm_storage testing_small_engine_data_writer
  PRIVATE_DEPS i18n_input_schemas_proto)
