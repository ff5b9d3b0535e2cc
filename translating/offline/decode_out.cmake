# The legacy decoder's result for one sentence.
tolva_library(NAME translating_offline_decode_out
  HDRS decode_out.h)
