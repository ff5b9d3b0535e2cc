# Extended grapheme cluster boundaries over UTF-8.
tolva_library(NAME util_utf8_grapheme_clusters
  SRCS grapheme_clusters.cc
  HDRS grapheme_clusters.h
  DEPS ICU::uc absl::strings
  PRIVATE_DEPS util_utf8_code_points)

tolva_test(NAME util_utf8_grapheme_clusters_test
  SRCS grapheme_clusters_test.cc
  DEPS util_utf8_grapheme_clusters testing_guarded_buffer absl::strings)
