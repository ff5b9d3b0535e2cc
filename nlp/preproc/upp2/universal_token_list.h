// The universal preprocessor's built-in list of fixed tokens, in the list
// format of UniversalTokenMatcher: English titles, initials, months, days,
// emoticons and composed symbols, German, Romanian, Russian and Belarusian
// abbreviations.
//
//   UniversalTokenMatcher matcher;
//   CHECK_OK(matcher.LoadFromString(nlp::universal_preprocessor::kBuiltInTokenList));
#ifndef TOLVA_NLP_PREPROC_UPP2_UNIVERSAL_TOKEN_LIST_H_
#define TOLVA_NLP_PREPROC_UPP2_UNIVERSAL_TOKEN_LIST_H_

#include "absl/strings/string_view.h"

namespace nlp {
namespace universal_preprocessor {

extern const absl::string_view kBuiltInTokenList;

}  // namespace universal_preprocessor
}  // namespace nlp

#endif  // TOLVA_NLP_PREPROC_UPP2_UNIVERSAL_TOKEN_LIST_H_
