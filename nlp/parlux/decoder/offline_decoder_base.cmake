# Pre- and post-processing around the offline decoders, and the base of the
# camera-text phrase decoder.
tolva_library(NAME nlp_parlux_decoder_offline_decoder_base
  SRCS offline_decoder_base.cc
  HDRS offline_decoder_base.h
  DEPS i18n_languages_language_proto absl::status absl::statusor absl::strings absl::span
  PRIVATE_DEPS nlp_preproc_internal_extended_preprocessor nlp_preproc_internal_preproc_utilities
       nlp_preproc_internal_preproc_text nlp_postproc_legacy_post_processor_selector
       nlp_word_piece_word_piece nlp_parlux_decode_out
       i18n_languages_language_utils util_utf8_textutils util_utf8_unicodetext util_status_builder ICU::uc
       compat_absl_log)

tolva_test(NAME nlp_parlux_decoder_offline_decoder_base_test
  SRCS offline_decoder_base_test.cc
  DEPS nlp_parlux_decoder_offline_decoder_base nlp_preproc_internal_extended_preprocessor
       nlp_preproc_internal_preproc_lowercaser nlp_preproc_internal_preproc_universal_preprocessing
       nlp_parlux_decode_out testing_log_capture)
