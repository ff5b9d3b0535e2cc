// Language codes, lists of them, regions and lists of regions as the types
// of process-wide flags. Parsing goes through the canonicalising
// converters, so a flag always holds canonical values.
//
//   ABSL_FLAG(i18n_identifiers::LanguageCodeList, languages, {}, "...");
//   // --languages=" en , fr-CA" holds en and fr-CA.
//
// A parse hook returns false and appends a message to `error` on failure;
// a single value is then left unchanged, a list keeps what parsed before
// the failing item.
#ifndef TOLVA_I18N_IDENTIFIERS_LANGUAGE_CODE_FLAGS_H_
#define TOLVA_I18N_IDENTIFIERS_LANGUAGE_CODE_FLAGS_H_

#include <cstddef>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/identifiers/language_code.h"
#include "i18n/identifiers/region_code.h"

namespace i18n_identifiers {

using LanguageCodeList = std::vector<LanguageCode>;

// "und" parses to UNDEFINED; a text the converter calls ill-formed or
// unknown fails with "Can't convert '<text>' to a valid language code. ".
bool AbslParseFlag(absl::string_view text, LanguageCode* language_code, std::string* error);
// Comma-separated codes; blank items are skipped, items are trimmed.
bool AbslParseFlag(absl::string_view text, LanguageCodeList* language_codes, std::string* error);
// "uk" parses to GB; "ZZ" to the unknown region; an ill-formed or unknown
// text fails with "Can't convert '<text>' to a valid region code. ".
bool AbslParseFlag(absl::string_view text, RegionCode* region_code, std::string* error);
bool AbslParseFlag(absl::string_view text, std::vector<RegionCode>* region_codes,
                   std::string* error);

std::string AbslUnparseFlag(const LanguageCode& language_code);
std::string AbslUnparseFlag(const LanguageCodeList& language_codes);  // joined by ","
std::string AbslUnparseFlag(RegionCode region_code);
std::string AbslUnparseFlag(const std::vector<RegionCode>& region_codes);

// A rough count of the bytes a code owns: 16 inline; out of line, 88 plus
// its text, 24 per variant, 40 per extension key and its nested transform
// language.
size_t EstimateMemoryOwned(const LanguageCode& language_code);

}  // namespace i18n_identifiers

#endif  // TOLVA_I18N_IDENTIFIERS_LANGUAGE_CODE_FLAGS_H_
