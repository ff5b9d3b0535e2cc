/*
 * Renders a translation result as log text: a fixed header, then one labelled block per instance
 * in stored order.
 */
#include "translating/offline/translator/base/translation_result.h"

#include <string>

#include "absl/strings/str_cat.h"

namespace translating::offline::translator::base {

std::string TranslationResult::DebugString() const {
  std::string out = absl::StrCat(
      "\nSource language: ", source_language,
      ", target language: ", target_language, "\n",
      "\nHas period trick: ", has_period_trick ? 1 : 0, "\n",
      "\nFull translation: ", full_translation, "\n");
  // No newline follows an instance's own text, so the next label continues on the same line.
  for (const TranslateInstance& instance : instances) {
    absl::StrAppend(&out, "Translate Instance: \n", instance.DebugString());
  }
  return out;
}

}  // namespace translating::offline::translator::base
