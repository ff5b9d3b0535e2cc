# Rewriting with one ICU transliterator, and the model kind "ICUTranslitModel"
# over it (registered at start-up, hence linked whole).
tolva_library(NAME nlp_quend_translit_api_icu_rewrite
  SRCS icu_rewrite.cc
  HDRS icu_rewrite.h
  DEPS i18n_translit_icu_transliteration absl::status absl::statusor absl::strings
  PRIVATE_DEPS nlp_quend_utils_portable_init_ostrand file_base_file file_base_options
               util_ret_check util_status_builder compat_absl_log absl::flat_hash_map)
tolva_library(NAME nlp_quend_translit_api_icu_translit_model
  SRCS icu_translit_model.cc
  HDRS icu_translit_model.h
  DEPS nlp_quend_translit_api_translit_model nlp_quend_translit_api_icu_rewrite
  PRIVATE_DEPS util_status_builder
  ALWAYSLINK)
tolva_test(NAME nlp_quend_translit_api_icu_rewrite_test
  SRCS icu_rewrite_test.cc
  DEPS nlp_quend_translit_api_icu_rewrite nlp_quend_translit_api_icu_translit_model
       nlp_quend_translit_api_uniform_model nlp_quend_translit_api_fst_translit_model
       file_memfile testing_init_ostrand_environment testing_log_capture ICU::i18n)
tolva_benchmark(NAME nlp_quend_translit_api_icu_rewrite_benchmark
  SRCS icu_rewrite_benchmark.cc
  DEPS nlp_quend_translit_api_icu_rewrite ICU::i18n ICU::uc)
