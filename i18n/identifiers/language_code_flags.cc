/*
 * Connects language codes, regions and lists of them to Abseil's flags, and estimates the memory
 * of a code. The single-value parsers convert the text and then ask for its status, since the
 * undefined value can be a valid answer as well as a failure. The list parsers share one template
 * that calls the single-value parser for each item, and the unparsers join the canonical texts
 * with commas.
 */
#include "i18n/identifiers/language_code_flags.h"

#include <iterator>
#include <utility>

#include "absl/log/check.h"
#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "i18n/identifiers/internal/language_code_extra.h"
#include "i18n/identifiers/language_code_converter.h"
#include "i18n/identifiers/region_code_converter.h"

namespace i18n_identifiers {
namespace {

// Empties the list, then parses each non-blank item, trimmed; stops at the
// first item that fails.
template <typename T>
bool ParseFlagList(absl::string_view text, const T& initial, std::vector<T>* values,
                   std::string* error) {
  // Parsing replaces the list, so values from an earlier setting don't linger.
  values->clear();
  // A view without data counts as an empty list and succeeds.
  if (text.data() == nullptr) return true;
  for (absl::string_view piece : absl::StrSplit(text, ',', absl::SkipWhitespace())) {
    T value = initial;
    // SkipWhitespace drops blank pieces but leaves the spaces around the others, so " fr-CA" still
    // has to be trimmed. The overload is chosen by T.
    if (!AbslParseFlag(absl::StripAsciiWhitespace(piece), &value, error)) return false;
    values->push_back(std::move(value));
  }
  return true;
}

}  // namespace

bool AbslParseFlag(absl::string_view text, LanguageCode* language_code, std::string* error) {
  const LanguageCodeConverter* converter = LanguageCodeConverter::GetSingleton();
  LanguageCode code = converter->FromOther(text);
  // "und" and "!!" both convert to UNDEFINED, but only the second has a status below DEPRECATED.
  // The test relies on the order of the CodeStatus values, with the failures lowest.
  if (code == LanguageCode::UNDEFINED() && converter->GetStatusFromOther(text) < DEPRECATED) {
    absl::StrAppend(error, "Can't convert '", text, "' to a valid language code. ");
    return false;
  }
  *language_code = std::move(code);
  return true;
}

bool AbslParseFlag(absl::string_view text, LanguageCodeList* language_codes, std::string* error) {
  CHECK(language_codes);
  return ParseFlagList(text, LanguageCode::UNDEFINED(), language_codes, error);
}

bool AbslParseFlag(absl::string_view text, RegionCode* region_code, std::string* error) {
  const CanonicalRegionConverter* converter = CanonicalRegionConverter::GetSingleton();
  const RegionCode region = converter->FromOther(text);
  // The same distinction for regions: "ZZ" equals the default RegionCode and is accepted, while
  // "U1" is refused.
  if (region == RegionCode() && converter->GetStatusFromOther(text) < DEPRECATED) {
    absl::StrAppend(error, "Can't convert '", text, "' to a valid region code. ");
    return false;
  }
  *region_code = region;
  return true;
}

bool AbslParseFlag(absl::string_view text, std::vector<RegionCode>* region_codes,
                   std::string* error) {
  CHECK(region_codes);
  return ParseFlagList(text, RegionCode(), region_codes, error);
}

std::string AbslUnparseFlag(const LanguageCode& language_code) {
  return std::string(language_code.ToString());
}

std::string AbslUnparseFlag(const LanguageCodeList& language_codes) {
  return absl::StrJoin(language_codes, ",", [](std::string* out, const LanguageCode& code) {
    absl::StrAppend(out, code.ToString());
  });
}

std::string AbslUnparseFlag(RegionCode region_code) { return region_code.ToString(); }

std::string AbslUnparseFlag(const std::vector<RegionCode>& region_codes) {
  return absl::StrJoin(region_codes, ",", [](std::string* out, RegionCode region) {
    absl::StrAppend(out, region.ToString());
  });
}

size_t EstimateMemoryOwned(const LanguageCode& language_code) {
  const LanguageCode::Extra* extra = language_code.extra();
  if (extra == nullptr) return sizeof(LanguageCode);
  // The text's recorded size counts its NUL.
  size_t bytes = 88 + extra->text.view().size() + 1;
  bytes += 24 * std::distance(extra->variants.begin(), extra->variants.end());
  bytes += 40 * std::distance(extra->options.begin(), extra->options.end());
  bytes += 40 * std::distance(extra->transform_options.begin(), extra->transform_options.end());
  if (extra->transform_language != nullptr) {
    // The nested code is counted with its own estimate: "en-t-ja-m0-ungegn" takes 88 + 17 + 1 for
    // itself, 40 for m0 and 16 for "ja", 162 in all.
    bytes += EstimateMemoryOwned(*extra->transform_language);
  }
  return bytes;
}

}  // namespace i18n_identifiers
