# The auto-completion state decoder: whole words from the prediction
# dictionaries for the word still being typed, added after the Viterbi
# search.
tolva_library(NAME i18n_input_engine_hmm_internal_decoder_auto_completion_state
  SRCS auto_completion_state_decoder.cc
  HDRS auto_completion_state_decoder.h
  DEPS i18n_input_engine_hmm_internal_decoder_decoding_state
       i18n_input_engine_hmm_internal_decoder_input
       i18n_input_engine_hmm_internal_edges_token_records
       i18n_input_engine_hmm_internal_decoder_viterbi_decoder
       i18n_input_engine_hmm_public_generation_model_interface
       i18n_input_engine_hmm_public_token_dictionary_interface
       i18n_input_engine_hmm_public_token_utils
       i18n_input_engine_hmm_lib_lattice i18n_input_engine_hmm_lib_lattice_best_path_recorder
       i18n_input_schemas_proto util_utf8_unicodetext)
tolva_test(NAME i18n_input_engine_hmm_internal_decoder_auto_completion_state_test
  SRCS auto_completion_state_decoder_test.cc
  DEPS i18n_input_engine_hmm_internal_decoder_auto_completion_state
       i18n_input_engine_hmm_internal_decoder_state_selection_testing
       i18n_input_engine_hmm_internal_decoder_token_path_state_testing
       i18n_input_engine_hmm_internal_storage_token_dictionary_manager
       i18n_input_engine_hmm_internal_storage_token_dictionaries
       testing_token_dictionary_images i18n_input_schemas_proto)
