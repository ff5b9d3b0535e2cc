# The records that the storage, the corrector and the decoder share: scored
# inputs, input and token edges, tokens, input separators, and the scoring
# delegate of the token-level Viterbi search.
tolva_library(NAME i18n_input_engine_hmm_internal_edges_input
  HDRS scored_input.h separator_manager.h input_edge.h
  DEPS i18n_input_engine_hmm_lib_lattice i18n_input_engine_hmm_public_token_value)
tolva_library(NAME i18n_input_engine_hmm_internal_edges_token_records
  SRCS token.cc token_edge.cc
  HDRS token.h token_edge.h
  DEPS i18n_input_engine_hmm_internal_edges_input i18n_input_engine_hmm_public_token_value
       i18n_input_engine_hmm_public_token_utils absl::str_format)
tolva_library(NAME i18n_input_engine_hmm_internal_edges_token_viterbi_decoder_delegate
  SRCS token_viterbi_decoder_delegate.cc
  HDRS token_viterbi_decoder_delegate.h
  DEPS i18n_input_engine_lib_viterbi i18n_input_engine_lm_lm_base)
