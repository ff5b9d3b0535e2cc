// Language names and codes as language-pair configurations write them:
// English display names to codes and back, language pairs parsed from and
// printed to text, and the older codes that existing models expect.
//
//   nlp::GetLanguageCode("Chinese (Taiwan)");           // the code of zh-TW
//   nlp::GetDisplayLanguageNames("ckb");                // {central kurdish, sorani}
//   nlp::GetLanguagePairFromString("en-fr", "-");       // (ENGLISH, FRENCH)
//   nlp::GetLanguageCodePairFromNames("", "fil", true); // ("und", "tl")
//
// Unknown names and codes never fail: a name passes on as a code, a pair
// side that does not parse is logged and becomes UNKNOWN_LANGUAGE. The
// tables are built once and then only read, from any thread.
#ifndef TOLVA_NLP_PREPROC_LANGUAGE_NAMES_LANGUAGE_NAMES_H_
#define TOLVA_NLP_PREPROC_LANGUAGE_NAMES_LANGUAGE_NAMES_H_

#include <set>
#include <string>
#include <utility>

#include "absl/strings/string_view.h"
#include "i18n/identifiers/language_code.h"
#include "i18n/languages/language.pb.h"

namespace nlp {

using LanguagePair = std::pair<i18n::languages::Language, i18n::languages::Language>;
using LanguageCodePair = std::pair<std::string, std::string>;

// The code of a display name of the table ("farsi"; any ASCII case), or of
// a name or code of the language enumeration, canonicalised.
i18n_identifiers::LanguageCode GetLanguageCode(absl::string_view name);

// The table's display names whose code equals `code` (ASCII case ignored).
std::set<std::string> GetDisplayLanguageNames(absl::string_view code);

// Each side a code or name of the language enumeration; one that does not
// parse is logged and gives UNKNOWN_LANGUAGE.
LanguagePair GetLanguagePairFromNames(absl::string_view source, absl::string_view target);
// Exactly two pieces of `text` cut at `separator`; otherwise logged and
// (UNKNOWN_LANGUAGE, UNKNOWN_LANGUAGE).
LanguagePair GetLanguagePairFromString(absl::string_view text, const std::string& separator);

// The two names joined by " ".
std::string PrintLanguagePair(const LanguagePair& pair);
// The two codes (with `use_codes`) or names joined by `separator`.
std::string PrintLanguagePair(const LanguagePair& pair, const char* separator, bool use_codes);

// Each side normalised as a code ("und" when empty), then, with
// `backwards_compatible`, mapped to the older code existing models use.
LanguageCodePair GetLanguageCodePairFromNames(absl::string_view source, absl::string_view target,
                                              bool backwards_compatible);
// The first two pieces of `text` cut at `separator` (missing ones empty).
LanguageCodePair GetLanguageCodePairFromString(absl::string_view text, absl::string_view separator,
                                               bool backwards_compatible);
std::string PrintLanguageCodePair(const LanguageCodePair& pair, const char* separator);

// The normalised code, or the older code that models expect for it
// ("fil" gives "tl", "jv" gives "jw").
std::string GetBackwardsCompatibleLanguageCode(absl::string_view code);

// The number of display names in the name-to-code table.
int NumDisplayLanguageNames();

}  // namespace nlp

#endif  // TOLVA_NLP_PREPROC_LANGUAGE_NAMES_LANGUAGE_NAMES_H_
