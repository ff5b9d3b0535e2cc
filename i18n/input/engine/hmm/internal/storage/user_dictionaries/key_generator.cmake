# Scored user-dictionary keys of a committed word: its expansions, aligned
# with the typed tokens, combined by an n-best search.
tolva_library(NAME i18n_input_engine_hmm_internal_storage_key_generator
  SRCS key_generator.cc combination_generator.cc
  HDRS key_generator.h combination_generator.h
  DEPS i18n_input_engine_hmm_internal_storage_token_coding
       i18n_input_engine_hmm_internal_storage_token_expander_manager
       i18n_input_engine_hmm_internal_storage_quantizer
       i18n_input_engine_hmm_internal_storage_string_utils
       i18n_input_engine_hmm_internal_storage_trie
       i18n_input_engine_hmm_public_token_dictionary_interface
       i18n_input_engine_hmm_public_token_value i18n_input_engine_lib_viterbi
       i18n_input_schemas_proto absl::flags absl::span absl::strings compat_absl_log)
tolva_test(NAME i18n_input_engine_hmm_internal_storage_key_generator_test
  SRCS combination_generator_test.cc key_generator_test.cc
  DEPS i18n_input_engine_hmm_internal_storage_key_generator
       i18n_input_engine_hmm_internal_storage_token_dictionary_manager
       i18n_input_engine_hmm_internal_storage_token_dictionaries
       i18n_input_engine_hmm_internal_storage_token_expanders
       i18n_input_engine_hmm_internal_storage_token_expander_manager
       i18n_input_engine_hmm_internal_storage_data_manager
       i18n_input_engine_hmm_internal_storage_setting_manager
       i18n_input_engine_hmm_public_token_utils testing_token_dictionary_images
       testing_token_expander_writer testing_scratch_dir testing_log_capture
       i18n_input_schemas_proto absl::flags)
