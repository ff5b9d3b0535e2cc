# The factory of romanizers; the model kinds it can build are those linked
# into the program.
tolva_library(NAME nlp_quend_translit_api_translit_model_factory
  SRCS translit_model_factory.cc
  HDRS translit_model_factory.h
  DEPS nlp_quend_translit_api_translit_model vantor_device_mt_embedded_file_handle
       absl::flat_hash_map absl::statusor absl::strings
  PRIVATE_DEPS nlp_quend_translit_api_uniform_model nlp_quend_translit_api_method_type
               nlp_quend_translit_api_locale_tag_info nlp_quend_translit_api_pipeline_components
               nlp_quend_pipeline_pipeline nlp_quend_pipeline_function
               nlp_quend_pipeline_pipeline_proto util_status_builder absl::strings)
tolva_test(NAME nlp_quend_translit_api_translit_model_factory_test
  SRCS translit_model_factory_test.cc
  DEPS nlp_quend_translit_api_translit_model_factory nlp_quend_translit_api_fst_translit_model
       nlp_quend_translit_api_icu_translit_model
       nlp_quend_translit_api_kenro_translit_model nlp_quend_translit_api_hmm_translit_model
       testing_kenro_demo_model testing_translit_demo_engines testing_small_engine_data_writer
       testing_scratch_dir
       nlp_quend_pipeline_pipeline_proto file_memfile testing_log_capture
       testing_init_ostrand_environment)
