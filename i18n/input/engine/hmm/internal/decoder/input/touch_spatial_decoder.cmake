# The touch spatial decoder: a touch on a soft keyboard becomes the scored
# keys around it, from the keyboard layout setting.
tolva_library(NAME i18n_input_engine_hmm_internal_decoder_touch_spatial_decoder
  SRCS touch_spatial_decoder.cc
  HDRS touch_spatial_decoder.h
  DEPS i18n_input_engine_hmm_internal_decoder_input
       i18n_input_engine_hmm_internal_storage_setting_client
       i18n_input_engine_hmm_internal_storage_setting_manager
       i18n_input_engine_hmm_internal_storage_string_utils
       i18n_input_schemas_proto compat_absl_log)
tolva_test(NAME i18n_input_engine_hmm_internal_decoder_touch_spatial_decoder_test
  SRCS touch_spatial_decoder_test.cc
  DEPS i18n_input_engine_hmm_internal_decoder_touch_spatial_decoder
       testing_keyboard_layouts testing_log_capture i18n_input_schemas_proto)
# GetNearestInputs on a 30-key layout in Gaussian and rectangle mode.
tolva_benchmark(NAME i18n_input_engine_hmm_internal_decoder_touch_spatial_decoder_benchmark
  SRCS touch_spatial_decoder_benchmark.cc
  DEPS i18n_input_engine_hmm_internal_decoder_touch_spatial_decoder
       testing_keyboard_layouts i18n_input_schemas_proto)
