# The engine's Viterbi decoder over decoding states with its n-gram and
# polyphone-aware scoring delegates.
tolva_library(NAME i18n_input_engine_hmm_internal_decoder_viterbi_decoder
  SRCS viterbi_decoder.cc ngram_viterbi_decoder_delegate.cc
       contextual_ngram_viterbi_decoder_delegate.cc
  HDRS viterbi_decoder.h ngram_viterbi_decoder_delegate.h
       contextual_ngram_viterbi_decoder_delegate.h
  DEPS i18n_input_engine_hmm_internal_decoder_decoding_state
       i18n_input_engine_hmm_internal_decoder_token_builder
       i18n_input_engine_hmm_internal_edges_token_records
       i18n_input_engine_hmm_internal_storage_language_model_reader_base
       i18n_input_engine_hmm_internal_storage_polyphone_word_dictionary_interface
       i18n_input_engine_hmm_internal_storage_word_score_interpolator
       i18n_input_engine_hmm_public_token_utils i18n_input_engine_lib_viterbi
       i18n_input_schemas_proto compat_absl_log)
tolva_test(NAME i18n_input_engine_hmm_internal_decoder_viterbi_decoder_test
  SRCS viterbi_decoder_test.cc ngram_viterbi_decoder_delegate_test.cc
       contextual_ngram_viterbi_decoder_delegate_test.cc
  DEPS i18n_input_engine_hmm_internal_decoder_viterbi_decoder
       i18n_input_engine_hmm_internal_edges_token_viterbi_decoder_delegate
       i18n_input_engine_hmm_internal_storage_array_bigram_model_reader
       i18n_input_engine_hmm_internal_storage_louds_ngram_model_reader
       i18n_input_engine_hmm_internal_storage_base_polyphone_word_dictionary
       testing_array_bigram_model_writer testing_louds_ngram_model_writer
       testing_polyphone_word_dictionary_writer testing_memory_chunk_bytes i18n_input_schemas_proto)
# Baseline: the same model's scores in a std::unordered_map keyed by word
# pair, combined in exact arithmetic.
tolva_benchmark(NAME i18n_input_engine_hmm_internal_decoder_ngram_viterbi_decoder_delegate_benchmark
  SRCS ngram_viterbi_decoder_delegate_benchmark.cc
  DEPS i18n_input_engine_hmm_internal_decoder_viterbi_decoder
       i18n_input_engine_hmm_internal_storage_louds_ngram_model_reader
       testing_louds_ngram_model_writer testing_memory_chunk_bytes i18n_input_schemas_proto
       absl::flat_hash_set)
