# The token decoders' base with its registry and its auto-corrector (with
# every registered correction model), the token edge filter interface,
# token selections and token strings, and the token candidate order.
tolva_library(NAME i18n_input_engine_hmm_internal_decoder_token_decoder_base
  SRCS token_decoder_base.cc token_selection_manager.cc token_string_provider.cc
  HDRS token_decoder_base.h token_edge_filter.h token_selection_manager.h
       token_string_provider.h token_string_provider_interface.h
       token_candidate_strategy_score_provider.h
  DEPS i18n_input_engine_hmm_internal_decoder_input
       i18n_input_engine_hmm_internal_edges_token_records
       i18n_input_engine_hmm_internal_corrector_auto_corrector
       i18n_input_engine_hmm_internal_corrector_correction_models
       i18n_input_engine_hmm_lib_lattice i18n_input_engine_hmm_lib_lattice_best_path_recorder
       i18n_input_engine_hmm_public_token_dictionary_interface
       i18n_input_engine_hmm_public_token_value i18n_input_engine_hmm_public_token_utils
       i18n_input_engine_hmm_internal_storage_token_expander_manager
       i18n_input_engine_hmm_internal_storage_string_utils i18n_input_engine_hmm_internal_storage_trie
       i18n_input_schemas_proto util_registration util_utf8_unicodetext absl::status
       absl::statusor absl::str_format compat_absl_log)
tolva_test(NAME i18n_input_engine_hmm_internal_decoder_token_decoder_base_test
  SRCS token_decoder_base_test.cc token_selection_manager_test.cc
  DEPS i18n_input_engine_hmm_internal_decoder_token_decoder_base
       i18n_input_engine_hmm_internal_storage_token_dictionary_manager
       i18n_input_engine_hmm_internal_storage_token_dictionaries
       i18n_input_engine_hmm_internal_storage_token_expanders
       i18n_input_engine_hmm_internal_storage_token_expander_manager
       i18n_input_engine_hmm_internal_storage_data_manager
       i18n_input_engine_hmm_internal_storage_setting_manager
       testing_token_dictionary_images testing_token_expander_writer testing_scratch_dir
       testing_log_capture i18n_input_schemas_proto)
