# The package files of a merged dictionary and their names.
tolva_library(NAME translating_native_app_dictionary_package
  SRCS package.cc dictionary_util.cc
  HDRS package.h dictionary_util.h
  DEPS security_util_digests i18n_languages_language_utils nlp_parlux_language_helpers
       translating_native_app_dictionary_format file_package_dir
       absl::status absl::statusor
       absl::strings compat_absl_log)
# The translation front end: the dictionary manager and the merged dictionary
# of one direction. A target of its own, as the dictionary state it owns.
tolva_library(NAME translating_native_app_dictionary OWN_TARGET
  SRCS dictionary.cc
  HDRS dictionary.h
  DEPS translating_native_app_dictionary_package schemas_offline_service_proto absl::strings
  PRIVATE_DEPS translating_native_app_dictionary_state translating_native_app_dictionary_trans
       translating_native_app_dictionary_format translating_native_app_dictionary_lookup
       translating_offline_translator_api_translator ICU::uc
       translating_native_app_dictionary_decoder_worker_option schemas_dict_spec_util
       nlp_parlux_language_helpers mobstore_model_files compat_absl_log
       nlp_prodlm_offline_lm_approx_map nlp_common_word_id_map absl::flat_hash_set)
tolva_test(NAME translating_native_app_dictionary_test
  SRCS package_test.cc dictionary_test.cc package_links_test.cc
  DEPS translating_native_app_dictionary translating_native_app_dictionary_state
       testing_demo_package testing_scratch_dir testing_zip_writer testing_log_capture
       translating_native_app_dictionary_text_layout thread_thread_pool
       nlp_prodlm_offline_lm_approx_map)
tolva_benchmark(NAME translating_native_app_dictionary_benchmark
  SRCS dictionary_benchmark.cc
  DEPS translating_native_app_dictionary testing_demo_package testing_scratch_dir
       schemas_offline_service_proto base_sysinfo absl::strings absl::synchronization absl::time)
