# The phrase-based decoder over those options, and its phrase-table types.
# It registers the dictionary features as it loads, so it is linked whole.
tolva_library(NAME nlp_parlux_decoder_parlux_decoder
  SRCS parlux_decoder.cc
  HDRS parlux_decoder.h
  DEPS nlp_parlux_decoder_decoder_options nlp_parlux_decoder_offline_decoder_base absl::status
       absl::statusor absl::strings
  PRIVATE_DEPS nlp_kestrin_mobile_offline_feature_functions nlp_kestrin_mt_feature_function
               compat_absl_log
  ALWAYSLINK)

tolva_test(NAME nlp_parlux_decoder_parlux_decoder_test
  SRCS parlux_decoder_test.cc
  DEPS nlp_parlux_decoder_parlux_decoder testing_log_capture)
