# The census identifier that file-operation records carry.
tolva_library(NAME stats_census_cid
  SRCS cid.cc
  HDRS cid.h
  DEPS absl::strings)
tolva_test(NAME stats_census_cid_test SRCS cid_test.cc DEPS stats_census_cid)
