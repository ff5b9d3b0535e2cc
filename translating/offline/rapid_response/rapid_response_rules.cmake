# Messages of the three per-pair rule files written by the SDK layer and read
# by the offline translator.
tolva_proto_library(NAME translating_offline_rapid_response_rules_proto
  PROTOS nmt_rapid_response_rules.proto
         fallback_to_pb_rules.proto
         stt_rapid_response_rules.proto)
tolva_test(NAME translating_offline_rapid_response_rules_test
  SRCS rapid_response_rules_test.cc
  DEPS translating_offline_rapid_response_rules_proto testing_proto_round_trip)
