# The base of every model the data manager creates by name, and its registry.
tolva_library(NAME i18n_input_engine_hmm_public_data_model_interface
  SRCS data_model_interface.cc
  HDRS data_model_interface.h
  DEPS i18n_input_engine_lib_memory_chunk util_registration absl::status absl::statusor)
