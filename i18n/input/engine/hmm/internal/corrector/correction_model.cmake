# The correction edge, the vertex map, the correction model interface with
# its registry and the helpers the models share.
tolva_library(NAME i18n_input_engine_hmm_internal_corrector_correction_model
  SRCS correction_model.cc
  HDRS correction_edge.h correction_model_interface.h correction_model_utils.h
  DEPS i18n_input_engine_hmm_internal_decoder_input
       i18n_input_engine_hmm_internal_edges_token_records i18n_input_engine_hmm_lib_lattice
       i18n_input_engine_hmm_public_token_dictionary_interface
       i18n_input_engine_hmm_public_token_value i18n_input_engine_hmm_public_token_utils
       i18n_input_schemas_proto util_registration)
