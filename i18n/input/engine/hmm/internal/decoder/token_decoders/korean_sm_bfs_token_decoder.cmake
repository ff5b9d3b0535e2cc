# The Korean state-machine token decoder. ALWAYSLINK: it registers in the
# token decoder registry and is created by name.
tolva_library(NAME i18n_input_engine_hmm_internal_decoder_korean_sm_bfs_token_decoder
  SRCS korean_sm_bfs_token_decoder.cc
  HDRS korean_sm_bfs_token_decoder.h
  DEPS i18n_input_engine_hmm_internal_decoder_token_decoders
       i18n_input_engine_hmm_internal_decoder_token_decoder_base
       i18n_input_engine_hmm_internal_storage_korean_token_data
       i18n_input_engine_hmm_internal_storage_token_dictionary_manager
       i18n_input_engine_hmm_lib_lattice i18n_input_engine_hmm_public_token_utils
       i18n_input_schemas_proto util_registration
  ALWAYSLINK)
tolva_test(NAME i18n_input_engine_hmm_internal_decoder_korean_sm_bfs_token_decoder_test
  SRCS korean_sm_bfs_token_decoder_test.cc
  DEPS i18n_input_engine_hmm_internal_decoder_korean_sm_bfs_token_decoder
       i18n_input_engine_hmm_internal_storage_korean_sm_token_dictionary
       i18n_input_engine_hmm_internal_storage_token_dictionary_manager
       i18n_input_engine_hmm_internal_storage_data_manager
       i18n_input_engine_hmm_internal_storage_setting_manager
       testing_korean_sm_token_dictionary_writer testing_scratch_dir i18n_input_schemas_proto)
