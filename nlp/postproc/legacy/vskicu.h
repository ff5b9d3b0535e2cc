// Locale-aware case mapping of UTF-8 text through ICU's CaseMap.
//
//   vskicu::ToTitleFirst("tr", "istanbul");   // "İstanbul"
//
// ICU errors are not reported: the result is whatever ICU wrote.
#ifndef TOLVA_NLP_POSTPROC_LEGACY_VSKICU_H_
#define TOLVA_NLP_POSTPROC_LEGACY_VSKICU_H_

#include <string>

#include "absl/strings/string_view.h"

namespace vskicu {

std::string ToLower(absl::string_view locale, absl::string_view text);
std::string ToUpper(absl::string_view locale, absl::string_view text);
// Title-cases the first letter of the whole text; lower-cases nothing.
std::string ToTitleFirst(absl::string_view locale, absl::string_view text);
void ToTitleFirst(absl::string_view locale, std::string* text);
// Default case folding.
std::string Fold(absl::string_view text);

}  // namespace vskicu

#endif  // TOLVA_NLP_POSTPROC_LEGACY_VSKICU_H_
