# The registrations of the group "nlp::PreprocComponent" in the sub-folders.
tolva_test(NAME nlp_preproc_internal_preproc_component_registration_test
  SRCS preproc_component_registration_test.cc
  DEPS nlp_preproc_internal_preproc_add_period nlp_preproc_internal_preproc_b2a
       nlp_preproc_internal_preproc_c2c nlp_preproc_internal_preproc_decompounder
       nlp_preproc_internal_preproc_lowercaser nlp_preproc_internal_preproc_sentencepiece_model
       nlp_preproc_internal_preproc_subsentence_splitter
       nlp_preproc_internal_preproc_universal_preprocessing nlp_preproc_internal_preproc_upp2
       nlp_preproc_internal_preproc_word_piece_model_mobile
       nlp_word_piece_word_piece_testing strings_encodings
       nlp_preproc_internal_preproc_component_factory nlp_preproc_internal_extended_preprocessor
       nlp_preproc_internal_preproc_utilities)
