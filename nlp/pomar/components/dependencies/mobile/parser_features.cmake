# Feature functions over parser states; they register themselves.
tolva_library(NAME nlp_pomar_components_dependencies_mobile_parser_features
  SRCS parser_features.cc
  HDRS parser_features.h
  DEPS nlp_pomar_components_dependencies_mobile_parser_state
       nlp_pomar_components_common_mobile_sentence_features
       nlp_pomar_components_common_mobile_feature_extractor absl::flat_hash_map
  PRIVATE_DEPS nlp_approx_map nlp_pomar_components_common_mobile_in_memory_model
               nlp_pomar_components_common_mobile_file_utils compat_absl_log
  ALWAYSLINK)
tolva_test(NAME nlp_pomar_components_dependencies_mobile_parser_features_test
  SRCS parser_features_test.cc
  DEPS nlp_pomar_components_dependencies_mobile_parser_features nlp_approx_map
       nlp_pomar_components_common_mobile_in_memory_model testing_approx_stream_writer
       testing_memory_image_writer testing_log_capture util_hash)
