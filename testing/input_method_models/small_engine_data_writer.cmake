tolva_library(NAME testing_small_engine_data_writer
  SRCS small_engine_data_writer.cc
  HDRS small_engine_data_writer.h
  DEPS testing_bigram_model_writer testing_token_dictionary_images testing_word_dictionary_images
       i18n_input_engine_hmm_internal_storage_token_dictionaries
       i18n_input_engine_hmm_public_token_utils i18n_input_schemas_proto absl::flat_hash_map
       compat_absl_log)
tolva_test(NAME testing_small_engine_data_writer_test SRCS small_engine_data_writer_test.cc
  DEPS testing_small_engine_data_writer i18n_input_engine_hmm_internal_decoder_hmm_engine_factory
       i18n_input_engine_hmm_internal_storage_generation_model
       i18n_input_engine_hmm_internal_storage_token_dictionary_manager
       i18n_input_engine_hmm_internal_storage_bigram_model_reader
       i18n_input_engine_hmm_internal_storage_static_dictionary
       i18n_input_engine_hmm_internal_storage_quantizer testing_read_file testing_scratch_dir)
