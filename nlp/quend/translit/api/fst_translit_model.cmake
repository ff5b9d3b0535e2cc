tolva_proto_library(NAME nlp_quend_translit_api_fst_model_options_proto
  PROTOS fst_model_options.proto)
# The model kind "FSTTranslitModel" (registered at start-up, hence linked
# whole).
tolva_library(NAME nlp_quend_translit_api_fst_translit_model
  SRCS fst_translit_model.cc
  HDRS fst_translit_model.h
  DEPS nlp_quend_translit_api_translit_model nlp_quend_translit_api_fst_decoder
       absl::flat_hash_map absl::status absl::strings
  PRIVATE_DEPS nlp_quend_translit_api_fst_model_options_proto mobstore_model_files
               file_package_dir util_path util_status_builder compat_absl_log
  ALWAYSLINK)
tolva_test(NAME nlp_quend_translit_api_fst_translit_model_test
  SRCS fst_translit_model_test.cc
  DEPS nlp_quend_translit_api_fst_translit_model nlp_quend_translit_api_uniform_model
       nlp_quend_translit_api_fst_model_options_proto testing_fst_writer testing_scratch_dir
       testing_init_ostrand_environment)
