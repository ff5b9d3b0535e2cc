# Feature-function specifications, the phrase-tablet messages and the
# in-memory phrase tablet with its segment and alignment helpers.
tolva_proto_library(NAME nlp_kestrin_mt_ff_spec_proto PROTOS ff_spec.proto)

tolva_proto_library(NAME nlp_kestrin_mt_phrase_tablet_proto PROTOS phrase_tablet.proto
  DEPS nlp_kestrin_mt_ff_spec_proto nlp_kestrin_base_hybrid_vector_proto
       nlp_preproc_internal_segment_proto)

tolva_library(NAME nlp_kestrin_mt_phrase_tablet
  SRCS phrase_tablet.cc
  HDRS phrase_tablet.h
  DEPS nlp_kestrin_mt_phrase_tablet_proto nlp_kestrin_mt_ff_spec_proto
       nlp_kestrin_base_hybrid_vector nlp_kestrin_nlp_config nlp_preproc_internal_segment_proto
       absl::status absl::statusor absl::strings absl::span
  PRIVATE_DEPS compat_absl_log)

tolva_test(NAME nlp_kestrin_mt_phrase_tablet_test
  SRCS phrase_tablet_test.cc messages_test.cc
  DEPS nlp_kestrin_mt_phrase_tablet)
