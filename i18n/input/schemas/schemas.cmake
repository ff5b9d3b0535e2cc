# The input-method engine's schemas: data and setting schemes, decoder and
# component settings, keyboard layouts, touches and spatial-decoder
# parameters, the gesture configuration, the sequence-model messages, the
# dictionary and language-model records of model files, runtime snapshots and
# transliterator configurations. ALWAYSLINK: the layout annotation is an
# extension, which registers only when its object is linked.
tolva_proto_library(NAME i18n_input_schemas_proto
  PROTOS engine_hmm.proto engine_hmm_lexicon.proto engine_gesture.proto
         keyboard_decoder.proto jspb.proto tf_runtime.proto transliteration.proto
         engine_hmm_dictionary.proto engine_hmm_internal.proto
         engine_hmm_language_model.proto engine_lib_viterbi.proto
         engine_hmm_polyphone.proto
         engine_hmm_runtime_status.proto keyboard_touch.proto
  ALWAYSLINK)
tolva_test(NAME i18n_input_schemas_test
  SRCS schemas_test.cc wire_test.cc
  DEPS i18n_input_schemas_proto testing_proto_schema_checks absl::strings)
