# The input lattice and its decoder with the bulk-input trie builder (the
# input and token records are in ../../edges).
tolva_library(NAME i18n_input_engine_hmm_internal_decoder_input
  SRCS input_decoder.cc bulk_input_lattice_builder.cc
  HDRS input_decoder.h bulk_input_lattice_builder.h
  DEPS i18n_input_engine_hmm_internal_edges_input i18n_input_engine_hmm_lib_lattice
       i18n_input_engine_hmm_public_token_value i18n_input_schemas_proto compat_absl_log)
tolva_test(NAME i18n_input_engine_hmm_internal_decoder_input_test
  SRCS input_decoder_test.cc token_test.cc
  DEPS i18n_input_engine_hmm_internal_decoder_input
       i18n_input_engine_hmm_internal_edges_token_records testing_log_capture)
