tolva_library(NAME testing_kenro_demo_model
  SRCS kenro_demo_model.cc
  HDRS kenro_demo_model.h
  PRIVATE_DEPS testing_kenro_data_set_writer testing_kenro_dictionary_writer
               i18n_cjk_ja_i18n_kenro_tokenizer)
