tolva_library(NAME testing_forward_token_dictionary_writer
  SRCS forward_token_dictionary_writer.cc
  HDRS forward_token_dictionary_writer.h
  DEPS i18n_input_engine_hmm_storage i18n_input_engine_hmm_public_token_utils
       i18n_input_schemas_proto absl::strings)
