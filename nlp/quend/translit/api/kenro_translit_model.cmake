# Hiragana in romaji over the table of tools/gen/gen_hiragana_romaji_table.py.
tolva_library(NAME nlp_quend_translit_api_hiragana_to_romaji_translit_model
  SRCS hiragana_to_romaji_table.cc
  HDRS hiragana_to_romaji_translit_model.h
  DEPS i18n_cjk_ja_i18n_kenro_base absl::strings)
tolva_test(NAME nlp_quend_translit_api_hiragana_to_romaji_translit_model_test
  SRCS hiragana_to_romaji_translit_model_test.cc
  DEPS nlp_quend_translit_api_hiragana_to_romaji_translit_model absl::strings)
