// TranslationResult: the offline translator's result for one input text,
// with the text's sub-sentence units in order.
//
//   for (const TranslationResult& result : *results) {
//     Use(result.full_translation);
//     VLOG(1) << result.DebugString();
//   }
#ifndef TRANSLATING_OFFLINE_TRANSLATOR_BASE_TRANSLATION_RESULT_H_
#define TRANSLATING_OFFLINE_TRANSLATOR_BASE_TRANSLATION_RESULT_H_

#include <string>
#include <vector>

#include "translating/offline/base/translate_instance.h"

namespace translating::offline::translator::base {

struct TranslationResult {
  // Normalised language codes.
  std::string source_language;
  std::string target_language;
  // That of the text's last pre-processor output; false when there is none.
  bool has_period_trick = false;
  // The post-processed translation of the whole text.
  std::string full_translation;
  std::vector<TranslateInstance> instances;

  // The codes, the period trick, the full translation, then each unit's
  // own debug text; for logs.
  std::string DebugString() const;
};

}  // namespace translating::offline::translator::base

#endif  // TRANSLATING_OFFLINE_TRANSLATOR_BASE_TRANSLATION_RESULT_H_
