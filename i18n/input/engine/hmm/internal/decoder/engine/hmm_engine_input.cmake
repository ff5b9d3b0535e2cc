# The engine's input editing, decoding cascade and read-out, run end to end
# on small engine data sets.
tolva_test(NAME i18n_input_engine_hmm_internal_decoder_hmm_engine_input_test
  SRCS hmm_engine_input_test.cc
  DEPS i18n_input_engine_hmm_internal_decoder_hmm_engine
       i18n_input_engine_hmm_internal_decoder_hmm_engine_factory
       testing_small_engine_data_writer testing_scratch_dir testing_log_capture
       i18n_input_schemas_proto)
# Touches appended to an engine through its keyboard layout setting.
tolva_test(NAME i18n_input_engine_hmm_internal_decoder_hmm_engine_touch_test
  SRCS hmm_engine_touch_test.cc
  DEPS i18n_input_engine_hmm_internal_decoder_hmm_engine
       i18n_input_engine_hmm_internal_decoder_hmm_engine_factory
       testing_keyboard_layouts testing_small_engine_data_writer testing_scratch_dir
       i18n_input_schemas_proto)
# The transliteration call (reset, append, fill) on generated input.
tolva_benchmark(NAME i18n_input_engine_hmm_internal_decoder_hmm_engine_benchmark
  SRCS hmm_engine_benchmark.cc
  DEPS i18n_input_engine_hmm_internal_decoder_hmm_engine
       i18n_input_engine_hmm_internal_decoder_hmm_engine_factory
       testing_small_engine_data_writer testing_scratch_dir i18n_input_schemas_proto)
