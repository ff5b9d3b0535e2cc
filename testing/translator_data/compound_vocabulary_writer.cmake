tolva_library(NAME testing_compound_vocabulary_writer
  SRCS compound_vocabulary_writer.cc
  HDRS compound_vocabulary_writer.h
  DEPS nlp_morphology_compound_splitting_proto i18n_languages_language_proto absl::strings
  PRIVATE_DEPS util_hash util_utf8_unilib)
