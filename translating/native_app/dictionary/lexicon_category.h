// The category labels of merged-dictionary lexicon entries, as shown to the
// user: the part-of-speech decoration of the stored label removed.
//
//   StripPos("_pos_noun_");          // "noun"
//   StripPos("_pos_unknown_pos_");   // "" (no category)
#ifndef TRANSLATING_NATIVE_APP_DICTIONARY_LEXICON_CATEGORY_H_
#define TRANSLATING_NATIVE_APP_DICTIONARY_LEXICON_CATEGORY_H_

#include <string>

#include "absl/strings/string_view.h"

namespace translating::native_app::mergeddict {

// "_pos_unknown_pos_" gives "". Otherwise every trailing "_" goes, and then
// a leading "_pos_" when the rest is at least that long.
std::string StripPos(absl::string_view category);

}  // namespace translating::native_app::mergeddict

#endif  // TRANSLATING_NATIVE_APP_DICTIONARY_LEXICON_CATEGORY_H_
