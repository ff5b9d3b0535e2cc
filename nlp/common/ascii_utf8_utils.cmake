# ASCII punctuation to each script's own marks.
tolva_library(NAME nlp_common_ascii_utf8_utils
  SRCS ascii_utf8_utils.cc
  HDRS ascii_utf8_utils.h
  DEPS absl::flat_hash_map)
