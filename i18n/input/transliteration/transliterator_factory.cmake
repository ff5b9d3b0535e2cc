# The transliterators over the input-method engine: content providers, the
# decoder wrapper interface and its registry, the factory of a configuration
# and the transliterator of one pair.
tolva_library(NAME i18n_input_transliteration_transliterator_factory
  SRCS content_provider.cc decoder_wrapper_interface.cc hmm_decoder_transliterator.cc
       transliterator_factory.cc
  HDRS content_provider.h decoder_wrapper_interface.h hmm_decoder_transliterator.h
       transliterator_factory.h
  DEPS i18n_input_engine_hmm_engine i18n_input_schemas_proto vantor_device_mt_embedded_file_handle
       util_registration absl::flat_hash_map absl::strings absl::synchronization
  PRIVATE_DEPS i18n_input_engine_lib_memory_chunk file_package_dir util_path compat_absl_log)
# The wrapper "HmmDecoderWrapper" (registered at start-up, hence linked
# whole), with the model readers a pair's data scheme may name.
tolva_library(NAME i18n_input_transliteration_hmm_decoder_wrapper
  SRCS hmm_decoder_wrapper.cc
  HDRS hmm_decoder_wrapper.h
  DEPS i18n_input_engine_hmm_engine i18n_input_transliteration_transliterator_factory
       i18n_input_schemas_proto
  PRIVATE_DEPS i18n_input_engine_lib_memory_chunk util_path compat_absl_log
               i18n_input_engine_hmm_internal_storage_token_dictionaries
               i18n_input_engine_hmm_internal_storage_forward_token_dictionary
               i18n_input_engine_hmm_internal_storage_token_encodings
               i18n_input_engine_hmm_internal_storage_token_expanders
               i18n_input_engine_hmm_internal_storage_static_dictionary
               i18n_input_engine_hmm_internal_storage_single_trie_static_dictionary
               i18n_input_engine_hmm_internal_storage_word_id_table
               i18n_input_engine_hmm_internal_storage_bigram_model_reader
               i18n_input_engine_hmm_internal_storage_array_bigram_model_reader
               i18n_input_engine_hmm_internal_storage_double_level_language_model_reader
               i18n_input_engine_hmm_internal_storage_composed_ngram_model_reader
               i18n_input_engine_hmm_internal_storage_class_ngram_model_reader
               i18n_input_engine_hmm_internal_storage_louds_ngram_model_reader
               i18n_input_engine_hmm_internal_storage_louds_reverse_ngram_model_reader
               i18n_input_engine_hmm_internal_storage_base_polyphone_word_dictionary
               i18n_input_engine_hmm_internal_storage_bloom_filter_blacklist
               i18n_input_engine_hmm_internal_storage_annotation_dictionary
  ALWAYSLINK)
tolva_test(NAME i18n_input_transliteration_transliterator_factory_test
  SRCS transliterator_factory_test.cc
  DEPS i18n_input_transliteration_hmm_decoder_wrapper
       i18n_input_transliteration_transliterator_factory testing_small_engine_data_writer
       testing_scratch_dir testing_log_capture testing_init_ostrand_environment
       i18n_input_schemas_proto vantor_device_mt_embedded_file_handle absl::strings)
