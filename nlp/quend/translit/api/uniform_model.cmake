# The model built for a language: engine, store and path resolved from the
# configuration, the registered kind created and loaded.
tolva_library(NAME nlp_quend_translit_api_uniform_model
  SRCS uniform_model.cc
  HDRS uniform_model.h
  DEPS nlp_quend_translit_api_translit_model nlp_quend_translit_api_config_reader
       nlp_quend_translit_api_method_type absl::status absl::statusor absl::strings
  PRIVATE_DEPS nlp_quend_translit_api_locale_tag_info util_path util_ret_check
               util_status_builder strings_log_excerpt compat_absl_log absl::base
               absl::str_format)
tolva_test(NAME nlp_quend_translit_api_uniform_model_test
  SRCS uniform_model_test.cc
  DEPS nlp_quend_translit_api_uniform_model testing_rapid_response_rules
       testing_init_ostrand_environment testing_log_capture)
