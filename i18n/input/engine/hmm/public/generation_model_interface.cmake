# The generation model's interface and its entry record.
tolva_library(NAME i18n_input_engine_hmm_public_generation_model_interface
  HDRS generation_model_interface.h)
