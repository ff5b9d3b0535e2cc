# What a package check learns of the answers of the translations on its
# thread, and its deadline.
tolva_library(NAME translating_offline_translator_api_answer_audit
  SRCS answer_audit.cc
  HDRS answer_audit.h
  DEPS absl::status absl::time
  PRIVATE_DEPS absl::strings)

# The offline neural translator of one language-pair package.
tolva_library(NAME translating_offline_translator_api_translator
  SRCS translator.cc
  HDRS translator.h
  DEPS translating_offline_translator_api_answer_audit
       translating_offline_prepostprocessor_spec_proto
       translating_offline_translator_base_batch_dispatcher
       translating_offline_base_translate_instance
       translating_offline_translator_base_translation_result
       vantor_device_mt_embedded_file_handle vantor_device_mt_embedded_translation_model_spec_proto
       absl::status absl::statusor absl::span absl::strings absl::synchronization
  PRIVATE_DEPS translating_offline_prepostprocessor translating_offline_prepostprocessor_spm_processor
               translating_offline_prepostprocessor_parted_reading
               translating_offline_prepostprocessor_sign_parting
               translating_offline_prepostprocessor_unknown_copies
               translating_offline_prepostprocessor_unknown_words
               translating_offline_prepostprocessor_wpm_processor
               translating_offline_rapid_response_nmt_rapid_response
               translating_offline_translator_base_mt_model
               translating_offline_translator_hybrid_model
               translating_offline_translator_hybrid_model_files
               translating_offline_translator_hybrid_process_inference_params
               translating_offline_translator_transformer_model translating_offline_mobstore_file_handle
               translating_offline_translator_vnmtv2_model vantor_device_inference_scheduler
               vantor_device_mt_embedded_batch vantor_device_mt_embedded_decoded_sequence
               vantor_device_mt_embedded_translation_model_spec_check
               compat_sentencepiece compat_sentencepiece_vocabulary_entry
               nlp_nmt_data_language_codes nlp_parlux_nmt_decoder_vocab
               nlp_pomar_components_common_mobile_file_utils nlp_word_piece_word_piece
               strings_log_excerpt thread_thread_pool
               util_utf8_unilib ICU::uc
               file_package_dir util_ret_check util_status_builder compat_absl_log absl::str_format)

tolva_test(NAME translating_offline_translator_api_translator_test
  SRCS translator_test.cc
  DEPS translating_offline_translator_api_translator testing_tiny_translator_package
       translating_offline_rapid_response_rules_proto translating_offline_mobstore_file_handle
       nlp_word_piece_word_piece_testing testing_tflite_translation_graphs
       strings_encodings testing_log_capture testing_read_file testing_scratch_dir
       testing_demo_package testing_demo_translator
       translating_offline_translator_vnmtv2_tflite_driver_register
       util_status_builder)

tolva_benchmark(NAME translating_offline_translator_api_translator_benchmark
  SRCS translator_benchmark.cc
  DEPS translating_offline_translator_api_translator testing_tiny_translator_package
       testing_scratch_dir translating_offline_prepostprocessor_spm_processor
       translating_offline_prepostprocessor_parted_reading testing_demo_package
       testing_demo_translator testing_read_file absl::time
       translating_offline_translator_base_mt_model translating_offline_translator_hybrid_model_files
       translating_offline_translator_hybrid_process_inference_params
       translating_offline_translator_transformer_model vantor_device_mt_embedded_batch)
