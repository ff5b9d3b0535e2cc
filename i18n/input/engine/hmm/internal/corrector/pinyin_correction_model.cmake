# The pinyin correction model with its token-level Viterbi search.
# ALWAYSLINK: it registers in the correction model registry and is created
# by name.
tolva_library(NAME i18n_input_engine_hmm_internal_corrector_pinyin_correction_model
  SRCS pinyin_correction_model.cc
  HDRS pinyin_correction_model.h
  DEPS i18n_input_engine_hmm_internal_corrector_correction_model
       i18n_input_engine_hmm_internal_corrector_correction_vertex_writer
       i18n_input_engine_hmm_internal_decoder_input
       i18n_input_engine_hmm_internal_edges_token_records
       i18n_input_engine_hmm_internal_edges_token_viterbi_decoder_delegate
       i18n_input_engine_hmm_internal_storage_language_model_reader_base
       i18n_input_engine_hmm_public_token_dictionary_interface
       i18n_input_engine_hmm_public_token_utils i18n_input_engine_hmm_lib_lattice
       i18n_input_engine_lib_viterbi i18n_input_schemas_proto util_registration absl::strings
  ALWAYSLINK)
tolva_test(NAME i18n_input_engine_hmm_internal_corrector_pinyin_correction_model_test
  SRCS pinyin_correction_model_test.cc
  DEPS i18n_input_engine_hmm_internal_corrector_pinyin_correction_model
       i18n_input_engine_hmm_internal_corrector_correction_model
       i18n_input_engine_hmm_internal_corrector_auto_corrector
       i18n_input_engine_hmm_internal_storage_forward_token_dictionary
       testing_forward_token_dictionary_writer
       i18n_input_engine_hmm_internal_storage_array_bigram_model_reader
       i18n_input_engine_hmm_internal_storage_word_id_table
       testing_array_bigram_model_writer testing_memory_chunk_bytes i18n_input_schemas_proto
       absl::strings)
# Every user of the registered models (the token decoders) links them
# through the models' collection target.
target_link_libraries(i18n_input_engine_hmm_internal_corrector_correction_models
  INTERFACE i18n_input_engine_hmm_internal_corrector_pinyin_correction_model)
