# The decoding state, the edge of the state lattice, with the interface to
# the decoder that made it and the state decoders' base.
tolva_library(NAME i18n_input_engine_hmm_internal_decoder_decoding_state
  SRCS decoding_state.cc
  HDRS decoding_state.h state_info_provider_interface.h state_decoder_base.h
  DEPS i18n_input_engine_hmm_lib_lattice i18n_input_schemas_proto absl::str_format)
tolva_test(NAME i18n_input_engine_hmm_internal_decoder_decoding_state_test
  SRCS decoding_state_test.cc
  DEPS i18n_input_engine_hmm_internal_decoder_decoding_state)
# A path factory over stored in-edge runs, for tests that build real token
# builders.
tolva_library(NAME i18n_input_engine_hmm_internal_decoder_bucket_path_testing
  HDRS bucket_path_testing.h
  DEPS i18n_input_engine_hmm_internal_decoder_decoding_state
       i18n_input_engine_hmm_internal_edges_token_records i18n_input_engine_hmm_lib_lattice
       GTest::gtest)
# Tokens built from decoding states, token edges and ranges.
tolva_library(NAME i18n_input_engine_hmm_internal_decoder_token_builder
  SRCS token_builder.cc
  HDRS token_builder.h
  DEPS i18n_input_engine_hmm_internal_decoder_decoding_state
       i18n_input_engine_hmm_internal_edges_token_records
       i18n_input_engine_hmm_internal_decoder_token_decoder_base i18n_input_engine_hmm_lib_lattice)
tolva_test(NAME i18n_input_engine_hmm_internal_decoder_token_builder_test
  SRCS token_builder_test.cc
  DEPS i18n_input_engine_hmm_internal_decoder_token_builder
       i18n_input_engine_hmm_internal_decoder_bucket_path_testing)
