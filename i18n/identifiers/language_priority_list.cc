/*
 * Keeps a list of language codes with weights and fills it from Accept-Language text. Every change
 * goes through AddLangAndWeight, which alone upholds the rules that a code occurs once and that
 * weights lie in (0, 1]. The text parser cuts the input at commas, separates code and weight with
 * a regular expression, replaces known language names and passes each recognised code on. The list
 * stays in order of insertion; it is not sorted by weight.
 */
#include "i18n/identifiers/language_priority_list.h"

#include <algorithm>

#include "absl/container/flat_hash_map.h"
#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "i18n/identifiers/language_code_converter.h"
#include "re2/re2.h"
#include "strings/encoding/ascii_case.h"
#include "strings/numbers/numbers.h"

namespace i18n_identifiers {
namespace {

// Names that browsers have been seen to send instead of codes.
const absl::flat_hash_map<absl::string_view, absl::string_view>& AcceptLangHeaderHackMap() {
  // Keys must be lower case, because the parser lowers its text before the lookup.
  static const auto* const map = new absl::flat_hash_map<absl::string_view, absl::string_view>{
      {"french", "fr"}, {"english", "en"}, {"deutsch", "de"}, {"italian", "it"}};
  return *map;
}

const RE2& AcceptLangPattern() {
  static const RE2* const pattern = new RE2(R"(\s*([^\s;]+)\s*;\s*q\s*=\s*(\S+)\s*)");
  return *pattern;
}

}  // namespace

std::string LanguageWeightPairList::ToString() const {
  std::string result;
  for (const LanguageWeightPair& pair : *this) {
    if (!result.empty()) result += ", ";
    absl::StrAppend(&result, pair.language.ToString());
    if (pair.weight != 1.0) absl::StrAppend(&result, ";q=", TOLVAx_strings::RoundTripDtoa(pair.weight));
  }
  return result;
}

std::ostream& operator<<(std::ostream& os, const LanguageWeightPairList& list) {
  return os << list.ToString();
}

void LanguagePriorityList::AddLangAndWeight(const LanguageCode& code, double weight) {
  auto it = std::find_if(list_.begin(), list_.end(),
                         [&](const LanguageWeightPair& p) { return p.language == code; });
  // Erasing comes before the weight check, so a weight of 0, 2.0 or NaN still removes the code. A
  // code added again moves to the end.
  if (it != list_.end()) list_.erase(it);
  if (weight > 0 && weight <= 1) list_.push_back({code, weight});
}

void LanguagePriorityList::AddLangSet(absl::Span<const LanguageCode> codes) {
  for (const LanguageCode& code : codes) AddLang(code);
}

void LanguagePriorityList::AddLangPriorityList(const LanguagePriorityList& other) {
  for (const LanguageWeightPair& pair : other.GetList()) {
    AddLangAndWeight(pair.language, pair.weight);
  }
}

void LanguagePriorityList::AddLangListStringGeneral(absl::string_view text, bool fold) {
  const LanguageCodeConverter* converter = LanguageCodeConverter::GetSingleton();
  const auto& hack_map = AcceptLangHeaderHackMap();
  for (absl::string_view piece : absl::StrSplit(text, ',', absl::SkipEmpty())) {
    std::string language;
    double weight = 1.0;
    if (!RE2::FullMatch(re2::StringPiece(piece.data(), piece.size()), AcceptLangPattern(),
                        &language, &weight)) {
      // A failed match may already have written to the outputs, as for "en;q=abc", so both are set
      // anew.
      language = std::string(absl::StripAsciiWhitespace(piece));
      weight = 1.0;
    }
    // SkipEmpty drops "" but not a piece of blanks, which becomes empty only after stripping.
    if (language.empty()) continue;
    absl::AsciiStrToLower(&language);
    if (auto it = hack_map.find(language); it != hack_map.end()) language = std::string(it->second);
    const LanguageCode code =
        fold ? converter->FromOther(language) : converter->TryFromOther(language);
    // The undefined code stands both for a failed conversion and for a real "und", so the text
    // decides which it was.
    if (code != LanguageCode::UNDEFINED() ||
        TOLVAx_strings::AsciiCaseInsensitiveCompare(language, "und") == 0) {
      AddLangAndWeight(code, weight);
    }
  }
}

}  // namespace i18n_identifiers
