/*
 * Adapts the legacy post-processors to the component interface. Initialize reads the options,
 * stores the language and then has the subclass build its post-processor through
 * MakePostProcessor; Postprocess unpacks the call's options and forwards to that object. A macro
 * writes the factory method of each subclass and registers the class, so the subclasses differ in
 * just the type they build.
 */
#include "nlp/postproc/legacy/postprocessor_components.h"

#include "absl/log/check.h"
#include "absl/strings/str_cat.h"
#include "i18n/languages/language_utils.h"
#include "nlp/components/component_utilities.h"
#include "nlp/postproc/legacy/cjk_postprocessor.h"
#include "nlp/postproc/legacy/korean_postprocessor.h"
#include "nlp/postproc/legacy/latin_postprocessor.h"
#include "nlp/postproc/legacy/script_postprocessors.h"

namespace nlp {

// Empty options are valid and leave the language as it was. A repeated "language" option overrides
// the one before. On an error the function returns before building, so the previous
// post-processor, if there was one, stays in place.
absl::Status LegacyPostprocComponent::Initialize(const std::string& options) {
  ComponentOptionList list;
  absl::Status status = ComponentUtilities::ParseOptionsString(options, &list);
  if (!status.ok()) return status;
  for (const auto& [key, value] : list) {
    if (key != "language") {
      return absl::InvalidArgumentError(absl::StrCat("Unknown option \"", key, "\""));
    }
    i18n::languages::Language language;
    if (!::LanguageFromName(value, &language)) {
      return absl::InvalidArgumentError(absl::StrCat("Could not parse language '", value, "'"));
    }
    language_ = language;
  }
  // Must follow the loop, because the subclass passes language_ to the constructor.
  postprocessor_ = MakePostProcessor();
  return absl::OkStatus();
}

absl::Status LegacyPostprocComponent::Postprocess(const PostprocOptions& options,
                                                  PreProcText* text) const {
  // Calling this before a successful Initialize ends the process.
  CHECK(postprocessor_ != nullptr);
  // Passes on the language of the call, not language_, so the two can differ.
  return postprocessor_->PostProcess(options.language, options.source_sentence,
                                     options.is_partial_sentence, options.is_title_or_headline,
                                     text);
}

// The two parameters differ in one letter's case: the component is "Postprocessor" and the class
// it builds is "PostProcessor". Specs use the first spelling.
#define TOLVA_DEFINE_LEGACY_POSTPROC_COMPONENT(Class, PostProcessor)             \
  std::unique_ptr<legacy_postproc::BasePostProcessor> Class::MakePostProcessor() \
      const {                                                                    \
    return std::make_unique<legacy_postproc::PostProcessor>(language_);          \
  }                                                                              \
  REGISTER_NLP_COMPONENT(PostprocComponent, Class)

TOLVA_DEFINE_LEGACY_POSTPROC_COMPONENT(ArabicPostprocessor, ArabicPostProcessor);
TOLVA_DEFINE_LEGACY_POSTPROC_COMPONENT(ChinesePostprocessor, ChinesePostProcessor);
TOLVA_DEFINE_LEGACY_POSTPROC_COMPONENT(DandaPostprocessor, DandaPostProcessor);
TOLVA_DEFINE_LEGACY_POSTPROC_COMPONENT(JapanesePostprocessor, JapanesePostProcessor);
TOLVA_DEFINE_LEGACY_POSTPROC_COMPONENT(KazakhPostprocessor, KazakhPostProcessor);
TOLVA_DEFINE_LEGACY_POSTPROC_COMPONENT(KoreanPostprocessor, KoreanPostProcessor);
TOLVA_DEFINE_LEGACY_POSTPROC_COMPONENT(LatinPostprocessor, LatinPostProcessor);
// The selector's table has no entry for this class, so it has to be requested from a factory by
// spec.
TOLVA_DEFINE_LEGACY_POSTPROC_COMPONENT(PolynesianPostprocessor, PolynesianPostProcessor);
TOLVA_DEFINE_LEGACY_POSTPROC_COMPONENT(ThaiPostprocessor, ThaiPostProcessor);

}  // namespace nlp
