tolva_library(NAME testing_small_engine_data_writer
  SRCS small_engine_data_writer.cc
  HDRS small_engine_data_writer.h
  DEPS i18n_input_engine_hmm_storage testing_bigram_model_writer testing_token_dictionary_images
       testing_word_dictionary_images i18n_input_engine_hmm_public_token_utils
       i18n_input_schemas_proto absl::flat_hash_map compat_absl_log)
tolva_test(NAME testing_small_engine_data_writer_test
  SRCS small_engine_data_writer_test.cc
  DEPS i18n_input_engine_hmm_engine i18n_input_engine_hmm_storage testing_small_engine_data_writer
       i18n_input_engine_hmm_internal_storage_bigram_model_reader testing_read_file
       testing_scratch_dir)
