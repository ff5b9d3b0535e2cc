# Census statistics of the phrase-based decoder and their messages.
tolva_proto_library(NAME nlp_kestrin_nlp_census_proto PROTOS census.proto)

tolva_library(NAME nlp_kestrin_nlp_census
  SRCS census.cc
  HDRS census.h
  DEPS nlp_kestrin_nlp_census_proto nlp_kestrin_base_timer absl::strings compat_absl_log
  PRIVATE_DEPS strings_numbers strings_edit)

tolva_test(NAME nlp_kestrin_nlp_census_test
  SRCS census_test.cc
  DEPS nlp_kestrin_nlp_census)
