# The Korean jamo correction model. ALWAYSLINK: it registers in the
# correction model registry and is created by name.
tolva_library(NAME i18n_input_engine_hmm_internal_corrector_korean_correction_model
  SRCS korean_correction_model.cc
  HDRS korean_correction_model.h
  DEPS i18n_input_engine_hmm_internal_corrector_correction_model
       i18n_input_engine_hmm_internal_corrector_correction_vertex_writer
       i18n_input_engine_hmm_internal_decoder_input
       i18n_input_engine_hmm_internal_storage_string_utils i18n_input_engine_hmm_lib_lattice
       i18n_input_schemas_proto util_registration
  ALWAYSLINK)
tolva_test(NAME i18n_input_engine_hmm_internal_corrector_korean_correction_model_test
  SRCS korean_correction_model_test.cc
  DEPS i18n_input_engine_hmm_internal_corrector_korean_correction_model
       i18n_input_engine_hmm_internal_corrector_correction_model
       i18n_input_engine_hmm_internal_corrector_auto_corrector
       i18n_input_engine_hmm_internal_storage_forward_token_dictionary
       testing_forward_token_dictionary_writer i18n_input_engine_hmm_public_token_utils
       i18n_input_schemas_proto)
# Every user of the registered models (the token decoders) links them
# through the models' collection target.
target_link_libraries(i18n_input_engine_hmm_internal_corrector_correction_models
  INTERFACE i18n_input_engine_hmm_internal_corrector_korean_correction_model)
