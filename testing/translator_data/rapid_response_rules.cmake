tolva_library(NAME testing_rapid_response_rules
  SRCS rapid_response_rules.cc
  HDRS rapid_response_rules.h
  DEPS nlp_quend_translit_api_translit_rapid_response_proto)
