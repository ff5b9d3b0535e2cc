# The prediction and re-ranking LSTM models over a network data model.
tolva_library(NAME i18n_input_engine_hmm_internal_storage_lstm_model
  SRCS lstm_model.cc
  HDRS lstm_model.h
  DEPS i18n_input_engine_hmm_internal_storage_data_manager
       i18n_input_engine_hmm_internal_storage_setting_client
       i18n_input_engine_hmm_internal_storage_word_id_table i18n_input_schemas_proto
       compat_absl_log)
tolva_test(NAME i18n_input_engine_hmm_internal_storage_lstm_model_test
  SRCS lstm_model_test.cc
  DEPS i18n_input_engine_hmm_internal_storage_lstm_model testing_log_capture
       testing_memory_chunk_bytes testing_token_trie_writer i18n_input_schemas_proto)
