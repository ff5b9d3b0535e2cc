tolva_library(NAME util_vocabulary_entry
  HDRS vocabulary_entry.h
  DEPS absl::status absl::strings)
