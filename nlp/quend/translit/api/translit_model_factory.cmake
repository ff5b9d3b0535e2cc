# The transliteration model interface and its factory.
tolva_library(NAME nlp_quend_translit_api_translit_model_factory
  SRCS translit_model_factory.cc
  HDRS translit_model_factory.h
  DEPS nlp_quend_translit_api_translit_model vantor_device_mt_embedded_file_handle
       absl::flat_hash_map absl::statusor
       absl::strings
  PRIVATE_DEPS compat_absl_log absl::status)
tolva_test(NAME nlp_quend_translit_api_translit_model_factory_test
  SRCS translit_model_factory_test.cc
  DEPS nlp_quend_translit_api_translit_model_factory testing_log_capture)
