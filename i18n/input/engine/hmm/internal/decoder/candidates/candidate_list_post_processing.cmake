# The reshaping of filled candidate lists, through whole fills.
tolva_test(NAME i18n_input_engine_hmm_internal_decoder_candidate_list_post_processing_test
  SRCS candidate_list_post_processing_test.cc
  DEPS i18n_input_engine_hmm_internal_decoder_candidate_list
       i18n_input_engine_hmm_internal_decoder_decoder_lattices_testing
       i18n_input_engine_hmm_internal_decoder_candidate_list_testing
       i18n_input_engine_hmm_internal_storage_annotation_dictionary
       i18n_input_engine_hmm_internal_storage_static_dictionary
       testing_annotation_dictionary_writer testing_word_dictionary_images
       testing_memory_chunk_bytes i18n_input_schemas_proto)
