# Feature functions over a sentence and a focus; they register themselves.
tolva_library(NAME nlp_pomar_components_common_mobile_sentence_features
  SRCS sentence_features.cc
  HDRS sentence_features.h
  DEPS nlp_pomar_components_common_mobile_feature_extractor
       nlp_pomar_components_common_mobile_messages_proto absl::strings
  PRIVATE_DEPS util_utf8_unicodeprops
  ALWAYSLINK)
tolva_test(NAME nlp_pomar_components_common_mobile_sentence_features_test
  SRCS sentence_features_test.cc
  DEPS nlp_pomar_components_common_mobile_sentence_features testing_guarded_buffer)
