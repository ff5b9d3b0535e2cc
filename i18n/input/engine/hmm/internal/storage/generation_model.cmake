# The generation model: every word dictionary of a dictionary-data setting
# looked up as one, depth-first and breadth-first.
tolva_library(NAME i18n_input_engine_hmm_internal_storage_generation_model
  SRCS generation_model.cc generation_model_iterators.cc generation_model_bfs.cc
  HDRS generation_model.h
  DEPS i18n_input_engine_hmm_public_generation_model_interface
       i18n_input_engine_hmm_public_dictionary_interface
       i18n_input_engine_hmm_internal_storage_word_score_interpolator
       i18n_input_engine_hmm_internal_storage_user_dictionary
       i18n_input_engine_hmm_internal_storage_data_manager
       i18n_input_engine_hmm_internal_storage_setting_client
       i18n_input_engine_hmm_internal_storage_quantizer
       i18n_input_engine_lib_storage_utils i18n_input_schemas_proto absl::strings
       absl::synchronization compat_absl_log)
