# The states the user selected over a prefix of the input, as a small
# lattice over the state lattice.
tolva_library(NAME i18n_input_engine_hmm_internal_decoder_state_selection_manager
  SRCS state_selection_manager.cc
  HDRS state_selection_manager.h
  DEPS i18n_input_engine_hmm_internal_decoder_decoding_state i18n_input_engine_hmm_lib_lattice)
# Word states for the tests of the selection and its users.
tolva_library(NAME i18n_input_engine_hmm_internal_decoder_state_selection_testing
  HDRS state_selection_testing.h
  DEPS i18n_input_engine_hmm_internal_decoder_decoding_state compat_absl_log)
tolva_test(NAME i18n_input_engine_hmm_internal_decoder_state_selection_manager_test
  SRCS state_selection_manager_test.cc
  DEPS i18n_input_engine_hmm_internal_decoder_state_selection_manager
       i18n_input_engine_hmm_internal_decoder_state_selection_testing)
# Whether a decoding state agrees with the state selection.
tolva_library(NAME i18n_input_engine_hmm_internal_decoder_state_compatible_filter
  SRCS state_compatible_filter.cc
  HDRS state_compatible_filter.h state_compatible_filter_interface.h
  DEPS i18n_input_engine_hmm_internal_decoder_state_selection_manager
       i18n_input_engine_hmm_internal_decoder_decoding_state i18n_input_engine_hmm_lib_lattice)
tolva_test(NAME i18n_input_engine_hmm_internal_decoder_state_compatible_filter_test
  SRCS state_compatible_filter_test.cc
  DEPS i18n_input_engine_hmm_internal_decoder_state_compatible_filter
       i18n_input_engine_hmm_internal_decoder_state_selection_testing)
