tolva_library(NAME nlp_pomar_components_postags_mobile_simple_pos_tagger
  SRCS simple_pos_tagger.cc
  HDRS simple_pos_tagger.h
  DEPS nlp_pomar_components_common_mobile_embedding_network
       nlp_pomar_components_common_mobile_sentence_features
       nlp_pomar_components_common_mobile_task_context
  PRIVATE_DEPS nlp_pomar_components_common_mobile_in_memory_model
               nlp_pomar_components_common_mobile_file_utils compat_absl_log)
tolva_test(NAME nlp_pomar_components_postags_mobile_simple_pos_tagger_test
  SRCS simple_pos_tagger_test.cc
  DEPS nlp_pomar_components_postags_mobile_simple_pos_tagger
       nlp_pomar_components_common_mobile_in_memory_model testing_memory_image_writer
       testing_log_capture)
