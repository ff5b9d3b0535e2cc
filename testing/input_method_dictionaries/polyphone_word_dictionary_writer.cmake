tolva_library(NAME testing_polyphone_word_dictionary_writer
  SRCS polyphone_word_dictionary_writer.cc
  HDRS polyphone_word_dictionary_writer.h
  DEPS i18n_input_schemas_proto absl::endian compat_absl_log)
