# The auto-corrector over the correction models' registry.
tolva_library(NAME i18n_input_engine_hmm_internal_corrector_auto_corrector
  SRCS auto_corrector.cc
  HDRS auto_corrector.h
  DEPS i18n_input_engine_hmm_internal_corrector_correction_model
       i18n_input_engine_hmm_internal_decoder_input
       i18n_input_engine_hmm_internal_edges_token_records
       i18n_input_engine_hmm_internal_storage_trie i18n_input_engine_hmm_lib_lattice
       i18n_input_engine_hmm_public_token_dictionary_interface
       i18n_input_engine_hmm_public_token_utils i18n_input_schemas_proto absl::status
       absl::statusor compat_absl_log)
# Every registered correction model: what links this can create each by
# name.
tolva_library(NAME i18n_input_engine_hmm_internal_corrector_correction_models
  DEPS i18n_input_engine_hmm_internal_corrector_latin_correction_model)
tolva_test(NAME i18n_input_engine_hmm_internal_corrector_test
  SRCS auto_corrector_test.cc correction_model_test.cc latin_correction_model_test.cc
  DEPS i18n_input_engine_hmm_internal_corrector_auto_corrector
       i18n_input_engine_hmm_internal_corrector_correction_models
       i18n_input_engine_hmm_internal_storage_forward_token_dictionary
       testing_forward_token_dictionary_writer i18n_input_engine_hmm_public_token_utils
       i18n_input_schemas_proto)
