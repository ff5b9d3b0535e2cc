tolva_library(NAME testing_kenro_model_writer
  SRCS kenro_model_writer.cc
  HDRS kenro_model_writer.h
  DEPS testing_kenro_data_set_writer testing_kenro_dictionary_writer
       i18n_cjk_ja_i18n_kenro_tokenizer)
