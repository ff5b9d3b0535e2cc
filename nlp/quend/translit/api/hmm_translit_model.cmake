# The model kind "HMMTranslitModel" (registered at start-up, hence linked
# whole), over the input-method engine's transliterators.
tolva_library(NAME nlp_quend_translit_api_hmm_translit_model
  SRCS hmm_translit_model.cc
  HDRS hmm_translit_model.h
  DEPS nlp_quend_translit_api_translit_model i18n_input_transliteration_transliterator_factory
       absl::status absl::strings
  PRIVATE_DEPS i18n_input_transliteration_hmm_decoder_wrapper i18n_input_schemas_proto
               mobstore_model_files util_path util_status_builder compat_absl_log
  ALWAYSLINK)
tolva_test(NAME nlp_quend_translit_api_hmm_translit_model_test
  SRCS hmm_translit_model_test.cc
  DEPS nlp_quend_translit_api_hmm_translit_model testing_small_engine_data_writer
       testing_scratch_dir testing_log_capture testing_init_ostrand_environment
       i18n_input_schemas_proto vantor_device_mt_embedded_file_handle)
# Baseline: ICU's "Hangul-Latin" and "Han-Latin" transliterators on the same
# words.
tolva_benchmark(NAME nlp_quend_translit_api_hmm_translit_model_benchmark
  SRCS hmm_translit_model_benchmark.cc
  DEPS nlp_quend_translit_api_hmm_translit_model nlp_quend_translit_api_translit_model_factory
       testing_translit_demo_engines testing_small_engine_data_writer vantor_device_mt_embedded_file_handle
       ICU::i18n ICU::uc)
