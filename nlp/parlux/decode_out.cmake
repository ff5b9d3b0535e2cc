# The legacy decoder's result for one sentence.
tolva_library(NAME nlp_parlux_decode_out
  HDRS decode_out.h)
