# The WordPiece component: tokens cut into the pieces of a model carried in
# the component's spec, in the tokenize or the annotate phase.
tolva_library(NAME nlp_preproc_internal_preproc_word_piece_model_mobile
  SRCS preproc_word_piece_model_mobile.cc
  HDRS preproc_word_piece_model_mobile.h
  DEPS nlp_preproc_internal_preproc_component absl::status absl::strings
  PRIVATE_DEPS nlp_word_piece_word_piece nlp_components_component_utilities
       nlp_pomar_components_common_mobile_file_utils strings_encodings strings_log_excerpt
       util_status_builder compat_absl_log
  ALWAYSLINK)

tolva_test(NAME nlp_preproc_internal_preproc_word_piece_model_mobile_test
  SRCS preproc_word_piece_model_mobile_test.cc
  DEPS nlp_preproc_internal_preproc_word_piece_model_mobile
       nlp_word_piece_word_piece_testing nlp_preproc_internal_preproc_utilities
       nlp_preproc_internal_preproc_component_factory nlp_word_piece_word_piece
       nlp_pomar_components_common_mobile_file_utils strings_encodings)
