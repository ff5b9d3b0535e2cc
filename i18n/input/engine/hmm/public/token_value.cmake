# The token record shared by decoders and dictionaries, and the token-id bits.
tolva_library(NAME i18n_input_engine_hmm_public_token_utils
  HDRS token_utils.h)
tolva_library(NAME i18n_input_engine_hmm_public_token_value
  SRCS token_value.cc
  HDRS token_value.h
  DEPS i18n_input_engine_hmm_public_token_utils absl::str_format)
tolva_test(NAME i18n_input_engine_hmm_public_test
  SRCS token_value_test.cc
  DEPS i18n_input_engine_hmm_public_token_value)
