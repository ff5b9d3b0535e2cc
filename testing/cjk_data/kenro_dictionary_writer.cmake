tolva_library(NAME testing_kenro_dictionary_writer
  SRCS kenro_dictionary_writer.cc
  HDRS kenro_dictionary_writer.h
  DEPS i18n_cjk_ja_i18n_kenro_dictionary i18n_cjk_ja_i18n_kenro_tokenizer
       i18n_cjk_ja_i18n_kenro_base compat_absl_log)
