# The states the user selected over a prefix of the input, as a small
# lattice over the state lattice.
tolva_library(NAME i18n_input_engine_hmm_internal_decoder_state_selection_manager
  SRCS state_selection_manager.cc
  HDRS state_selection_manager.h
  DEPS i18n_input_engine_hmm_internal_decoder_decoding_state i18n_input_engine_hmm_lib_lattice)
tolva_test(NAME i18n_input_engine_hmm_internal_decoder_state_selection_manager_test
  SRCS state_selection_manager_test.cc
  DEPS i18n_input_engine_hmm_internal_decoder_state_selection_manager)
