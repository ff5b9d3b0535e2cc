# Option messages of the camera-text phrase decoder.
tolva_proto_library(NAME nlp_parlux_decoder_options_proto PROTOS decoder_options.proto)

tolva_test(NAME nlp_parlux_decoder_options_proto_test
  SRCS decoder_options_proto_test.cc
  DEPS nlp_parlux_decoder_options_proto)
