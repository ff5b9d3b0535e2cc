# The translation schemas beside the offline service: one target per
# package. ALWAYSLINK where a file declares an extension, which registers
# only when its object is linked.
tolva_proto_library(NAME schemas_text_translation_proto ALWAYSLINK
  PROTOS text_translation.proto)
tolva_proto_library(NAME schemas_aligner_proto ALWAYSLINK
  PROTOS blob_sentence_alignment_options.proto sentence_alignment.proto)
tolva_proto_library(NAME schemas_tic_proto PROTOS annotated_document.proto)
tolva_proto_library(NAME schemas_translation_context_proto
  PROTOS styled_word.proto translation_context.proto
  DEPS schemas_text_translation_proto schemas_aligner_proto schemas_tic_proto)
tolva_proto_library(NAME schemas_frontend_proto ALWAYSLINK
  PROTOS experimental_feature_config.proto
  DEPS schemas_translation_context_proto)
tolva_proto_library(NAME schemas_nmt_translator_proto
  PROTOS decoder_exchange.proto metric.proto
  DEPS schemas_translation_context_proto compat_tensorflow_protos schemas_graph_proto)
tolva_proto_library(NAME schemas_prepostprocess_proto
  PROTOS prepostprocess.proto
  DEPS schemas_nmt_translator_proto schemas_translation_context_proto)
tolva_proto_library(NAME schemas_prepostprocess_component_proto
  PROTOS prepostprocess_component.proto
  DEPS schemas_prepostprocess_proto)
tolva_proto_library(NAME schemas_tamsel_proto PROTOS tamsel.proto
  DEPS compat_tensorflow_protos)
# Apart from the package's other target: its file needs the pre/post-processing
# schemas, which need that target.
tolva_proto_library(NAME schemas_nmt_translator_api_proto
  PROTOS translator.proto
  DEPS schemas_nmt_translator_proto schemas_prepostprocess_proto schemas_tamsel_proto
       schemas_translation_context_proto)
tolva_proto_library(NAME schemas_inflection_features_proto PROTOS inflection_features.proto)
tolva_proto_library(NAME schemas_nmt_server_proto PROTOS supported_features.proto)
tolva_proto_library(NAME schemas_translation_debug_proto
  PROTOS model_tracking_info.proto rewriter_translation_details.proto
         translation_engine_debug_info.proto
  DEPS schemas_nmt_server_proto schemas_translation_context_proto util_status_cc_proto)
tolva_proto_library(NAME schemas_translation_engine_proto
  PROTOS translation_engine.proto
  DEPS schemas_aligner_proto schemas_nmt_server_proto schemas_translation_context_proto
       schemas_translation_debug_proto)
tolva_proto_library(NAME schemas_alternative_translations_proto
  PROTOS alternative_translations.proto
  DEPS schemas_translation_engine_proto schemas_translation_context_proto)

tolva_test(NAME schemas_translation_schemas_test
  SRCS text_translation_test.cc annotated_document_test.cc translation_context_test.cc
       decoder_exchange_test.cc prepostprocess_test.cc tamsel_test.cc translator_test.cc
       inflection_features_test.cc translation_engine_test.cc alternative_translations_test.cc
  DEPS schemas_frontend_proto schemas_prepostprocess_component_proto
       schemas_nmt_translator_api_proto schemas_inflection_features_proto
       schemas_translation_engine_proto schemas_alternative_translations_proto
       testing_proto_round_trip testing_proto_schema_checks)
