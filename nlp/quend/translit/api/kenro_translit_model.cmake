# Hiragana in romaji over the table of tools/gen/gen_hiragana_romaji_table.py.
tolva_library(NAME nlp_quend_translit_api_hiragana_to_romaji_translit_model
  SRCS hiragana_to_romaji_table.cc
  HDRS hiragana_to_romaji_translit_model.h
  DEPS i18n_cjk_ja_i18n_kenro_base absl::strings)
tolva_test(NAME nlp_quend_translit_api_hiragana_to_romaji_translit_model_test
  SRCS hiragana_to_romaji_translit_model_test.cc
  DEPS nlp_quend_translit_api_hiragana_to_romaji_translit_model absl::strings)
# The model kind "KenroTranslitModel" (registered at start-up, hence linked
# whole).
tolva_library(NAME nlp_quend_translit_api_kenro_translit_model
  SRCS kenro_translit_model.cc
  HDRS kenro_translit_model.h
  DEPS nlp_quend_translit_api_translit_model nlp_quend_translit_api_hiragana_to_romaji_translit_model
       i18n_cjk_ja_i18n_kenro_japanese_reverse_converter absl::flat_hash_map absl::status
       absl::strings
  PRIVATE_DEPS mobstore_model_files file_package_dir util_ret_check util_status_builder
       compat_absl_log
  ALWAYSLINK)
tolva_test(NAME nlp_quend_translit_api_kenro_translit_model_test
  SRCS kenro_translit_model_test.cc
  DEPS nlp_quend_translit_api_kenro_translit_model nlp_quend_translit_api_uniform_model
       testing_kenro_demo_model testing_rapid_response_rules testing_scratch_dir
       vantor_device_mt_embedded_file_handle testing_init_ostrand_environment)
