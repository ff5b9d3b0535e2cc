# Filler between the items of approximate-map streams.
tolva_library(NAME nlp_approx_map_padding
  HDRS padding.h
  DEPS nlp_approx_map_input_reader)
