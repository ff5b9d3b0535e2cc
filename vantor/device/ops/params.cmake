# Messages of the beam search and word-piece tokenizer settings that model
# specifications carry.
tolva_proto_library(NAME vantor_device_ops_params_proto
  PROTOS beam_search_params.proto wpm_processor_params.proto)
tolva_test(NAME vantor_device_ops_params_test
  SRCS params_test.cc
  DEPS vantor_device_ops_params_proto testing_proto_round_trip)
