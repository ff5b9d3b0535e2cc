// The outermost messages of the translation schemas, which hold all the
// others; the fuzz target and its seed writer pick one by its index here.
#ifndef SCHEMAS_FUZZ_TRANSLATION_SCHEMAS_MESSAGES_H_
#define SCHEMAS_FUZZ_TRANSLATION_SCHEMAS_MESSAGES_H_

#include <array>

#include "google/protobuf/message.h"
#include "schemas/alternative_translations.pb.h"
#include "schemas/annotated_document.pb.h"
#include "schemas/decoder_exchange.pb.h"
#include "schemas/experimental_feature_config.pb.h"
#include "schemas/inflection_features.pb.h"
#include "schemas/prepostprocess.pb.h"
#include "schemas/prepostprocess_component.pb.h"
#include "schemas/sentence_alignment.pb.h"
#include "schemas/tamsel.pb.h"
#include "schemas/text_translation.pb.h"
#include "schemas/translation_context.pb.h"
#include "schemas/translation_engine.pb.h"
#include "schemas/translator.pb.h"

namespace translation_schemas_fuzz {

// New types go at the end: the seeds choose by index.
inline std::array<const google::protobuf::Message*, 35> TranslationSchemaMessages() {
  namespace prepostprocess = ::nlp::nmt::translator::prepostprocess;
  // The pointers refer to default instances, which the generated code keeps for the life of the
  // program, so nobody has to free them. There are 35 entries and the choosing byte is taken
  // modulo their count: bytes 0 and 35 both pick TranslationContext. An entry added at the end
  // keeps the meaning of bytes 0 to 34, but byte 35 would then pick the new one. The length in the
  // return type has to change along with the list: too small does not compile, while too large
  // compiles and leaves null pointers at the end.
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
          &prepostprocess::component::VNMTProcessorSpec::default_instance(),
          &nlp::tamsel::DecoderSpec::default_instance(),
          &nlp::tamsel::InferenceSpec::default_instance(),
          &nlp::tamsel::ScheduledSamplingSpec::default_instance(),
          &nlp::tamsel::EmbeddingSpec::default_instance(),
          &nlp::tamsel::QuantizeSpec::default_instance(),
          &nlp::tamsel::ModelSpec::default_instance(),
          &nlp::tamsel::AdditionalInputs::default_instance(),
          &nlp::tamsel::AdditionalOutputs::default_instance(),
          &nlp::nmt::translator::TranslatorSpec::default_instance(),
          &nlp::nmt::translator::WarmupSpec::default_instance(),
          &nlp::nmt::translator::TranslateRequest::default_instance(),
          &nlp::nmt::translator::TranslateResponsePair::default_instance(),
          &nlp_lex::InflectionFeatures::default_instance(),
          &::TranslationError::default_instance(),
          &::TranslationContentType::default_instance(),
          &::SourceAnnotation::default_instance(),
          &::TranslationEngine::default_instance(),
          &::BackendInfoInternal::default_instance(),
          &::TranslationHealthRequest::default_instance(),
          &::TranslationHealthCheck::default_instance(),
          &::SentenceMapping::default_instance(),
          &::AlternativeTranslations::default_instance(),
          &translate::aligner::AlignRequestExtensionSet::default_instance(),
          &translate::aligner::AlignResponseExtensionSet::default_instance()};
}

}  // namespace translation_schemas_fuzz

#endif  // SCHEMAS_FUZZ_TRANSLATION_SCHEMAS_MESSAGES_H_
