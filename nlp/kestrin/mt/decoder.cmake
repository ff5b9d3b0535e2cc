# The phrase-based search: jump width, hypotheses and stacks, pruning, and
# the driver with its traceback.
tolva_library(NAME nlp_kestrin_mt_decoder
  SRCS leap.cc dyn_pro.cc decoder.cc
  HDRS leap.h dyn_pro.h decoder.h
  DEPS nlp_kestrin_mt_chart nlp_kestrin_mt_rest_cost nlp_kestrin_mt_decoder_spec_proto
       nlp_kestrin_mt_feature_function nlp_kestrin_base_timer nlp_kestrin_nlp_census
       nlp_kestrin_nlp_config nlp_kestrin_mt_mt_graph absl::status
  PRIVATE_DEPS nlp_common_hash absl::strings compat_absl_log)

# The decoder's own tests run with the offline features, in their folder.
tolva_test(NAME nlp_kestrin_mt_leap_test
  SRCS leap_test.cc
  DEPS nlp_kestrin_mt_decoder testing_phrase_tablet_builder)
