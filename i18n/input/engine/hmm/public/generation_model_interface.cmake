# The generation model's interface, its entry record and its iterators.
tolva_library(NAME i18n_input_engine_hmm_public_generation_model_interface
  HDRS generation_model_interface.h
  DEPS i18n_input_engine_hmm_public_dictionary_interface i18n_input_engine_hmm_lib_lattice
       absl::strings)
