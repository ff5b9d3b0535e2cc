tolva_library(NAME testing_phrase_search_options
  HDRS phrase_search_options.h
  DEPS nlp_parlux_decoder_decoder_options)
