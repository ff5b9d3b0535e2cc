# Rules and yields of the NLP hypergraph, with their message.
tolva_proto_library(NAME nlp_kestrin_nlp_rule_proto PROTOS rule.proto)

tolva_library(NAME nlp_kestrin_nlp_rule
  SRCS rule.cc
  HDRS rule.h
  DEPS nlp_kestrin_nlp_rule_proto absl::strings absl::span
  PRIVATE_DEPS compat_absl_log)

tolva_test(NAME nlp_kestrin_nlp_rule_test
  SRCS rule_test.cc
  DEPS nlp_kestrin_nlp_rule)
