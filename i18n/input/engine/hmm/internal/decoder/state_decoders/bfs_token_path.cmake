# The token path of a breadth-first dictionary entry, read back for the
# state decoders that use the generation model's breadth-first look-up.
tolva_library(NAME i18n_input_engine_hmm_internal_decoder_bfs_token_path
  SRCS bfs_token_path.cc
  HDRS bfs_token_path.h
  DEPS i18n_input_engine_hmm_internal_edges_token_records
       i18n_input_engine_hmm_public_generation_model_interface
       i18n_input_engine_hmm_lib_lattice i18n_input_schemas_proto compat_absl_log)
