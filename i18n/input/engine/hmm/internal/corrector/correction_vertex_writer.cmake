# The correction-vertex writer and input-path reader the models share.
tolva_library(NAME i18n_input_engine_hmm_internal_corrector_correction_vertex_writer
  SRCS correction_vertex_writer.cc
  HDRS correction_vertex_writer.h
  DEPS i18n_input_engine_hmm_internal_corrector_correction_model
       i18n_input_engine_hmm_internal_decoder_input i18n_input_engine_hmm_lib_lattice)
