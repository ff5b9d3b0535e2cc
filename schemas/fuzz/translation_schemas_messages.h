// The outermost messages of the translation schemas, which hold all the
// others; the fuzz target and its seed writer pick one by its index here.
#ifndef SCHEMAS_FUZZ_TRANSLATION_SCHEMAS_MESSAGES_H_
#define SCHEMAS_FUZZ_TRANSLATION_SCHEMAS_MESSAGES_H_

#include <array>

#include "google/protobuf/message.h"
#include "schemas/annotated_document.pb.h"
#include "schemas/decoder_exchange.pb.h"
#include "schemas/experimental_feature_config.pb.h"
#include "schemas/prepostprocess.pb.h"
#include "schemas/prepostprocess_component.pb.h"
#include "schemas/text_translation.pb.h"
#include "schemas/translation_context.pb.h"

namespace translation_schemas_fuzz {

inline std::array<const google::protobuf::Message*, 11> TranslationSchemaMessages() {
  namespace prepostprocess = ::nlp::nmt::translator::prepostprocess;
  return {&translating::TranslationContext::default_instance(),
          &translating::ModelSpecification::default_instance(),
          &translating::frontend::ExperimentalFeatureConfig::default_instance(),
          &translate::text_translation::TranslateRequestExtensionSet::default_instance(),
          &nlp::tic::AnnotatedDocument::default_instance(),
          &nlp::tic::GenderAmbiguityList::default_instance(),
          &nlp::nmt::translator::DecoderBatchInput::default_instance(),
          &prepostprocess::PreprocessBatchInput::default_instance(),
          &prepostprocess::PostprocessBatchInput::default_instance(),
          &prepostprocess::PrepostprocessorSpec::default_instance(),
          &prepostprocess::component::VNMTProcessorSpec::default_instance()};
}

}  // namespace translation_schemas_fuzz

#endif  // SCHEMAS_FUZZ_TRANSLATION_SCHEMAS_MESSAGES_H_
