# The correction model of alphabetic keyboards. ALWAYSLINK: it registers in
# the correction model registry, where the corrector asks for it by name.
tolva_library(NAME i18n_input_engine_hmm_internal_corrector_latin_correction_model
  SRCS latin_correction_model.cc
  HDRS latin_correction_model.h
  DEPS i18n_input_engine_hmm_internal_corrector_correction_model
       i18n_input_engine_hmm_internal_corrector_correction_vertex_writer
       i18n_input_engine_hmm_internal_decoder_input
       i18n_input_engine_hmm_internal_storage_string_utils i18n_input_engine_hmm_lib_lattice
       i18n_input_schemas_proto util_registration absl::strings
  ALWAYSLINK)
