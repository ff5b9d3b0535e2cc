// Picks the post-processing component of a target language and runs it. The
// first use creates one component per language in PostprocComponentFactory.
//
//   const auto* selector =
//       nlp::legacy_postproc::PostProcessorSelector::GetSingletonPostProcessorSelector();
//   PreProcText text;
//   selector->PostProcessString(i18n::languages::CHINESE, "你好 , 世界 .", "", false, false,
//                               &text);
//   text.GetRawString(" ", "\n");  // "你好，世界。"
#ifndef TOLVA_NLP_POSTPROC_LEGACY_POST_PROCESSOR_SELECTOR_H_
#define TOLVA_NLP_POSTPROC_LEGACY_POST_PROCESSOR_SELECTOR_H_

#include <string>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "i18n/languages/language.pb.h"
#include "nlp/preproc/text/preproc_text.h"

namespace nlp {
namespace legacy_postproc {

class PostProcessorSelector {
 public:
  static const PostProcessorSelector* GetSingletonPostProcessorSelector();

  // The registered component class that serves `language`.
  static std::string ClassName(i18n::languages::Language language);

  // Fails when `text` is null, no component serves `language`, or the
  // component changed the number of tokens.
  absl::Status PostProcess(const i18n::languages::Language& language, absl::string_view source,
                           bool is_partial_sentence, bool is_title_or_headline,
                           PreProcText* text) const;
  // Sets `text` from `translation` (tabs between units, spaces between
  // tokens) and post-processes it.
  absl::Status PostProcessString(const i18n::languages::Language& language,
                                 absl::string_view translation, absl::string_view source,
                                 bool is_partial_sentence, bool is_title_or_headline,
                                 PreProcText* text) const;

 private:
  PostProcessorSelector();
};

}  // namespace legacy_postproc
}  // namespace nlp

#endif  // TOLVA_NLP_POSTPROC_LEGACY_POST_PROCESSOR_SELECTOR_H_
