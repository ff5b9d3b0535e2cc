// The language-tag parser of LanguageCodeConverter: splits a normalised tag
// (lower case, "-" only) into language, script, region, variants, the "t"
// and "u" extensions and private use, reporting the first problem.
#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "absl/log/check.h"
#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/str_split.h"
#include "i18n/identifiers/internal/language_tag_data.h"
#include "i18n/identifiers/language_code_converter.h"
#include "i18n/identifiers/region_code_converter.h"
#include "i18n/identifiers/script_code_converter.h"
#include "re2/re2.h"

namespace i18n_identifiers {
namespace {

// Being npos, it can be compared with the results of find, and substr(0, kNoPosition) yields the
// whole text, which InternalParse uses for tags without extensions.
constexpr size_t kNoPosition = absl::string_view::npos;

// True for empty text, so callers check the length as well. The same holds for AllDigits.
bool AllLetters(absl::string_view s) {
  for (char c : s) {
    if (!absl::ascii_isalpha(c)) return false;
  }
  return true;
}

bool AllDigits(absl::string_view s) {
  for (char c : s) {
    if (!absl::ascii_isdigit(c)) return false;
  }
  return true;
}

bool IsAllowedKeyValuePair(const internal::Bcp47Keyword& row, absl::string_view value) {
  return row.types.contains(value);
}

// "others", accepted reorder values or known four-letter scripts, joined
// by "-".
bool IsValidReorderCodeType(const internal::Bcp47Keyword& row, absl::string_view value) {
  const ScriptCodeConverter* scripts = ScriptCodeConverter::GetSingleton();
  for (absl::string_view part : absl::StrSplit(value, '-')) {
    // The row's own values are tried first; a script counts only with status VALID, so an unknown
    // four-letter part fails the whole value.
    if (part == "others" || row.types.contains(part)) continue;
    if (part.size() == 4 && scripts->GetStatusFromOther(part) == VALID) continue;
    return false;
  }
  return true;
}

// Code points of four to six hexadecimal digits, joined by "-".
bool IsValidCodepointsType(absl::string_view value) {
  static const RE2* const kHex = new RE2("[[:xdigit:]]{4,6}");
  for (absl::string_view part : absl::StrSplit(value, '-')) {
    if (!RE2::FullMatch(re2::StringPiece(part.data(), part.size()), *kHex)) return false;
    // The pattern has already limited the part to six hexadecimal digits, so stoul can neither
    // throw nor overflow. The pattern alone would let 110000 through, which lies above the last
    // code point 10FFFF.
    if (std::stoul(std::string(part), nullptr, 16) > 0x10FFFF) return false;
  }
  return true;
}

// Subtags of text[start..], up to and with the first singleton; the
// singleton's position, or kNoPosition, is left in `singleton`.
struct SubtagWalker {
  // Returned subtags are views into this text, which must outlive them.
  absl::string_view text;
  size_t pos;
  bool done = false;

  // The next subtag and its position; false after the last.
  bool Next(absl::string_view* subtag, size_t* at) {
    if (done) return false;
    const size_t dash = text.find('-', pos);
    const size_t end = dash == kNoPosition ? text.size() : dash;
    *subtag = text.substr(pos, end - pos);
    *at = pos;
    if (dash == kNoPosition) {
      done = true;
    } else {
      // After a trailing "-" this equals text.size(), and the next call yields an empty subtag
      // instead of ending. That way "ca-" reaches the length check and is refused.
      pos = dash + 1;
    }
    return true;
  }
};

// The subtags of one extension, up to the singleton that starts the next.
// Next stops at that singleton, at the end of the text, or at a fault: a
// subtag that `well_formed` refuses, or a singleton before any subtag.
struct ExtensionSubtags {
  SubtagWalker walker;
  bool (*well_formed)(absl::string_view);
  // Set only when the extension ended at another singleton. Callers return it to InternalParse,
  // which goes on from there; kNoPosition means that the text is used up or that parsing failed.
  size_t singleton = kNoPosition;
  // Next returns false both at the end and at a fault, so callers must read this after their loop.
  bool failed = false;
  bool first = true;

  bool Next(absl::string_view* subtag, size_t* at) {
    if (!walker.Next(subtag, at)) return false;
    // An extension needs at least one subtag of its own: in "u-t-fr" the t comes directly after u,
    // which is a fault and not a new extension.
    if (!well_formed(*subtag) || (subtag->size() == 1 && first)) {
      failed = true;
      return false;
    }
    if (subtag->size() == 1) {
      singleton = *at;
      return false;
    }
    first = false;
    return true;
  }
};

// The parse's verdict on a script or region subtag of that status.
LanguageCodeConverter::ParsingStatus SubtagStatus(CodeStatus status) {
  // Statuses other than these two, not only VALID, let the subtag pass.
  switch (status) {
    case ILL_FORMED:
      return LanguageCodeConverter::ILLFORMED_LANGUAGE_CODE;
    case UNKNOWN:
      return LanguageCodeConverter::INVALID_LANGUAGE_CODE;
    default:
      return LanguageCodeConverter::NO_ERROR;
  }
}

}  // namespace

LanguageCodeConverter::ParsingStatus LanguageCodeConverter::GetSubtagStatus(
    absl::string_view subtag) {
  // Empty subtags come from doubled or trailing separators, as in "en--us", and are reported as a
  // length problem.
  if (subtag.empty() || subtag.size() > 8) return ILLEGAL_SUBTAG_LENGTH;
  for (char c : subtag) {
    if (!absl::ascii_isalnum(c)) return ILLEGAL_CHARACTERS;
  }
  return NO_ERROR;
}

// Finds where the extensions begin, hands the part before them to ParseBaseLocale and then runs
// one extension parser after another. Each of these returns the position of the next singleton or
// kNoPosition. The outputs may be null when only the status matters. They can be partly filled
// when an error is returned, so the status has to be checked first.
LanguageCodeConverter::ParsingStatus LanguageCodeConverter::InternalParse(
    absl::string_view text, Extra* extra, LanguageCode* code, absl::string_view* language_text,
    SynonymConversion conversion) const {
  // Without this step the x in "und-x-pirate" would be taken for a private-use marker. Cutting off
  // "und-" leaves x-pirate, which is looked up as a whole language.
  if (absl::StartsWith(text, "und-") && pseudo_languages_.contains(text.substr(4))) {
    text = text.substr(4);
    if (language_text != nullptr) *language_text = text;
  }
  // The first extension marker: a singleton between separators, or "@".
  size_t marker = kNoPosition;
  bool at_sign = false;
  // In "en-us-u-ca-gregory" the "-" at 2 is followed by two letters, so the scan goes on to the
  // one at 5, where "-u-" matches. Text such as "x-pirate" has no marker, because its single
  // letter comes first.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '@') {
      marker = i;
      at_sign = true;
      break;
    }
    if (text[i] == '-' && i + 2 < text.size() && absl::ascii_isalnum(text[i + 1]) &&
        text[i + 2] == '-') {
      marker = i;
      break;
    }
  }
  if (marker == 0) return INVALID_LANGUAGE_CODE;
  // The two extension syntaxes cannot be mixed: once a singleton has started the extensions, a
  // later "@" is refused.
  if (marker != kNoPosition && !at_sign && text.find('@', marker) != kNoPosition) {
    return INVALID_LANGUAGE_CODE;
  }
  ParsingStatus status =
      ParseBaseLocale(text.substr(0, marker), extra, code, language_text, conversion);
  if (marker == kNoPosition || status != NO_ERROR) return status;
  if (at_sign) return ParseOldCldrSyntaxExtensions(text.substr(marker + 1), extra);

  for (size_t p = marker + 1; p != kNoPosition && status == NO_ERROR;) {
    // A singleton at the very end, like the u in "en-t-fr-u", has nothing to introduce. The first
    // marker always has a "-" after it, so this concerns positions returned by the parsers below.
    if (p + 1 >= text.size()) return INVALID_LANGUAGE_CODE;
    // t and u may come in either order. Private use takes the rest of the text, so nothing can
    // follow it. Other singletons are not supported.
    switch (text[p]) {
      case 't':
        p = ParseTransforms(text, p + 2, extra, &status, conversion);
        break;
      case 'u':
        p = ParseOptions(text, p + 2, extra, &status);
        break;
      case 'x':
        p = ParsePrivateUse(text, p + 2, extra, &status);
        break;
      default:
        return INVALID_LANGUAGE_CODE;
    }
  }
  return status;
}

// Walks through the subtags in the fixed order language, extended language, script, region,
// variants. Parts after the language are optional, but none may come out of order: in "en-us-latn"
// the script arrives after the region and ends up as an illegal subtag among the variants.
LanguageCodeConverter::ParsingStatus LanguageCodeConverter::ParseBaseLocale(
    absl::string_view base, Extra* extra, LanguageCode* code, absl::string_view* language_text,
    SynonymConversion conversion) const {
  // The replacement covers the whole base and must come before splitting and before the
  // pseudo-language lookup, since the new text may have other subtags or be a pseudo-language, as
  // x-pirate for xx-pirate.
  if (auto it = grandfathered_tags_.find(base); it != grandfathered_tags_.end()) {
    base = it->second;
  }
  const std::vector<absl::string_view> subtags = absl::StrSplit(base, '-');
  absl::string_view language;
  size_t next = 1;
  if (pseudo_languages_.contains(base)) {
    language = base;
    // Marks the subtags as used up, so that the parts of a name like x-pirate are not read as
    // script or region.
    next = subtags.size();
  } else {
    const ParsingStatus first = GetSubtagStatus(subtags[0]);
    if (first != NO_ERROR) return first;
    if (subtags[0].size() < 2 || !AllLetters(subtags[0])) return ILLFORMED_LANGUAGE_CODE;
    if (!internal::IsValidLanguageSubtag(subtags[0])) return INVALID_LANGUAGE_CODE;
    language = subtags[0];
  }

  // The second subtag: an extended language, or the start of the rest.
  ParsingStatus noted = NO_ERROR;
  absl::string_view current;
  bool has_current = false;
  // Loads the next subtag and checks its form. At the end it leaves the old text in current, so
  // has_current must be tested before current is used.
  auto advance = [&]() -> ParsingStatus {
    has_current = next < subtags.size();
    if (!has_current) return NO_ERROR;
    current = subtags[next++];
    return GetSubtagStatus(current);
  };
  noted = advance();
  // Three letters in second place can only be an extended language, which must belong to the
  // language before it. "zh-yue" becomes yue, while "en-yue" is invalid. Three digits, as in 419,
  // are left for the region step.
  if (has_current && noted == NO_ERROR && current.size() == 3 && AllLetters(current)) {
    auto macro = macrolanguages_.find(language);
    if (internal::IsValidLanguageSubtag(current) && macro != macrolanguages_.end() &&
        macro->second.contains(current)) {
      language = current;
      noted = advance();
    } else {
      noted = INVALID_LANGUAGE_CODE;
    }
  }

  // The language text is given even when the rest fails, for callers that
  // take partial results.
  if (language_text != nullptr) {
    auto deprecated = conversion == FOLD_SYNONYMS ? deprecated_languages_.find(language)
                                                  : deprecated_languages_.end();
    if (deprecated == deprecated_languages_.end()) {
      *language_text = language;
    } else if (deprecated->second.size() < 4) {
      *language_text = deprecated->second;
    } else {
      // A whole tag such as sr_Latn: its language, script and region.
      const std::unique_ptr<LanguageCode> alias_obj =
          NormalizeParseCanonicalize(deprecated->second, FOLD_SYNONYMS, true);
      CHECK(alias_obj);
      *language_text = deprecated->second.substr(0, alias_obj->language_length_);
      // Script and region of the replacement are only starting values. Script and region in the
      // tag itself are parsed later and overwrite them, so "sh-cyrl" ends with Cyrl although sh
      // stands for sr_Latn.
      if (code != nullptr) code->script_ = alias_obj->script_;
      if (alias_obj->has_region() && extra != nullptr) {
        extra->region = alias_obj->region_subtag();
        extra->has_region = true;
      }
    }
  }
  // An error in the second subtag was held back until here so that the language text could be
  // written first.
  if (noted != NO_ERROR) return noted;
  if (!has_current) return NO_ERROR;

  if (current.size() == 4 && AllLetters(current)) {
    if (const ParsingStatus s = SubtagStatus(script_converter_->GetStatusFromOther(current));
        s != NO_ERROR) {
      return s;
    }
    if (code != nullptr) code->script_ = script_converter_->FromOther(current);
    if (const ParsingStatus s = advance(); s != NO_ERROR) return s;
    if (!has_current) return NO_ERROR;
  }

  if ((current.size() == 2 && AllLetters(current)) ||
      (current.size() == 3 && AllDigits(current))) {
    if (const ParsingStatus s = SubtagStatus(region_converter_->GetStatusFromOther(current));
        s != NO_ERROR) {
      return s;
    }
    if (extra != nullptr) {
      extra->region = region_converter_->FromOther(current);
      extra->has_region = true;
    }
    if (const ParsingStatus s = advance(); s != NO_ERROR) return s;
  }

  while (has_current) {
    // A variant has five to eight characters, or four if it starts with a digit, such as 1901. A
    // second script or region is too short and fails here.
    const bool digit_led_four = current.size() == 4 && absl::ascii_isdigit(current[0]);
    if (current.size() < 5 && !digit_led_four) return ILLEGAL_SUBTAG;
    if (!registered_variants_.contains(current)) return INVALID_LANGUAGE_CODE;
    // A repeated variant is accepted but stored once, at its first place.
    if (extra != nullptr &&
        std::find(extra->variants.begin(), extra->variants.end(), current) ==
            extra->variants.end()) {
      extra->variants.push_back(current);
    }
    if (const ParsingStatus s = advance(); s != NO_ERROR) return s;
  }
  return NO_ERROR;
}

// Reads an optional language followed by fields, each a key of a letter and a digit with a value.
// For "fr-ca-m0-names" the language is "fr-ca" and the field m0 holds "names". Results go to extra
// only after everything has passed. The stored fields are views into the text, which must outlive
// them.
size_t LanguageCodeConverter::ParseTransforms(absl::string_view text, size_t start,
                                              Extra* extra, ParsingStatus* status,
                                              SynonymConversion conversion) const {
  // What the first "t" stored in extra reveals a second one.
  if (extra != nullptr &&
      (extra->transform_language.has_value() || !extra->transform_options.empty())) {
    *status = ILLFORMED_LANGUAGE_CODE;
    return kNoPosition;
  }
  // Parsing starts in the language part. The first key switches to fields, after which no subtag
  // counts as language any more.
  enum { kLanguage, kField, kDropping } state = kLanguage;
  size_t language_begin = kNoPosition, language_end = 0;
  absl::string_view key;
  size_t value_begin = kNoPosition, value_end = 0;
  std::map<absl::string_view, absl::string_view> fields;
  auto finish_field = [&]() -> bool {
    // A field key must have a value, so "m0" followed directly by another key is ill-formed.
    if (value_begin == kNoPosition) return false;
    // emplace keeps the first value when a key is repeated.
    fields.emplace(key, text.substr(value_begin, value_end - value_begin));
    return true;
  };

  ExtensionSubtags subtags{{text, start},
                           [](absl::string_view s) { return GetSubtagStatus(s) == NO_ERROR; }};
  absl::string_view subtag;
  size_t at;
  while (subtags.Next(&subtag, &at)) {
    const bool is_key = subtag.size() == 2 && absl::ascii_isalpha(subtag[0]) &&
                        absl::ascii_isdigit(subtag[1]);
    if (is_key || (state == kField && subtag.size() == 2)) {
      if (state == kField && !finish_field()) {
        *status = ILLFORMED_LANGUAGE_CODE;
        return kNoPosition;
      }
      if (is_key) {
        state = kField;
        key = subtag;
        value_begin = kNoPosition;
      } else {
        // In "m0-names-ab-foo" the field m0 ends with "names", and both ab and foo are ignored
        // until the next key.
        state = kDropping;  // a two-character subtag that is no key ends the field
      }
      continue;
    }
    if (state == kLanguage) {
      if (language_begin == kNoPosition) language_begin = at;
      language_end = at + subtag.size();
    } else if (state == kField) {
      if (value_begin == kNoPosition) value_begin = at;
      value_end = at + subtag.size();
    }
  }
  if (subtags.failed) {
    *status = ILLFORMED_LANGUAGE_CODE;
    return kNoPosition;
  }
  // No key follows the last field, so it has to be closed here.
  if (state == kField && !finish_field()) {
    *status = ILLFORMED_LANGUAGE_CODE;
    return kNoPosition;
  }

  std::optional<LanguageCode> language;
  if (language_begin != kNoPosition) {
    const absl::string_view language_text =
        text.substr(language_begin, language_end - language_begin);
    language = FromOtherGeneral(language_text, conversion);
    // The undefined code can mean a failure or a genuine "und", so the status is asked for
    // separately; a valid und is kept as the language.
    if (*language == *undefined_code_) {
      switch (GetStatusFromOtherGeneral(language_text, conversion)) {
        case ILL_FORMED:
          *status = ILLFORMED_LANGUAGE_CODE;
          return kNoPosition;
        case UNKNOWN:
          *status = INVALID_LANGUAGE_CODE;
          return kNoPosition;
        default:
          break;
      }
    }
  }
  if (extra != nullptr) {
    extra->transform_options = std::move(fields);
    extra->transform_language = std::move(language);
  }
  *status = NO_ERROR;
  return subtags.singleton;
}

// Reads two-character keys, each with an optional value of longer subtags. "ca-gregory-kn-true"
// gives ca with "gregory" and kn with an empty value. As with transforms, extra is filled only on
// success and its views point into the text.
size_t LanguageCodeConverter::ParseOptions(absl::string_view text, size_t start, Extra* extra,
                                           ParsingStatus* status) const {
  if (extra != nullptr && !extra->options.empty()) {
    *status = ILLFORMED_LANGUAGE_CODE;
    return kNoPosition;
  }
  std::map<absl::string_view, absl::string_view> keywords;
  absl::string_view key;
  size_t value_begin = kNoPosition, value_end = 0;
  auto finish_keyword = [&]() {
    // The first key finds no earlier one to close.
    if (key.empty()) return;
    absl::string_view value;
    if (value_begin != kNoPosition) value = text.substr(value_begin, value_end - value_begin);
    // "kn" and "kn-true" mean the same and must give equal entries, so the value is dropped. This
    // applies only when "true" is the entire value.
    if (value == "true") value = absl::string_view();
    keywords.emplace(key, value);
  };

  ExtensionSubtags subtags{{text, start},
                           [](absl::string_view s) { return GetSubtagStatus(s) == NO_ERROR; }};
  absl::string_view subtag;
  size_t at;
  while (subtags.Next(&subtag, &at)) {
    if (subtag.size() == 2) {
      finish_keyword();
      key = subtag;
      value_begin = kNoPosition;
      continue;
    }
    if (key.empty()) {  // attributes are not accepted
      *status = ILLFORMED_LANGUAGE_CODE;
      return kNoPosition;
    }
    if (value_begin == kNoPosition) value_begin = at;
    value_end = at + subtag.size();
  }
  if (subtags.failed) {
    *status = ILLFORMED_LANGUAGE_CODE;
    return kNoPosition;
  }
  finish_keyword();
  if (extra != nullptr) extra->options = std::move(keywords);
  *status = NO_ERROR;
  return subtags.singleton;
}

// Takes everything up to the end of the text. Single characters are ordinary subtags here, so
// "x-a-b" does not start a new extension. The status is left alone on success, as the caller
// enters with NO_ERROR.
size_t LanguageCodeConverter::ParsePrivateUse(absl::string_view text, size_t start,
                                              Extra* extra, ParsingStatus* status) const {
  SubtagWalker walker{text, start};
  absl::string_view subtag;
  size_t at;
  while (walker.Next(&subtag, &at)) {
    if (GetSubtagStatus(subtag) != NO_ERROR) {
      *status = ILLFORMED_LANGUAGE_CODE;
      return kNoPosition;
    }
  }
  if (extra != nullptr) extra->private_use = text.substr(start);
  return kNoPosition;
}

// Reads the older form "calendar=gregorian;colnumeric=yes" and stores it under the short keys that
// ParseOptions uses, here ca with "gregory" and kn with an empty value. Nothing after the "@" is
// no error.
LanguageCodeConverter::ParsingStatus LanguageCodeConverter::ParseOldCldrSyntaxExtensions(
    absl::string_view text, Extra* extra) const {
  for (absl::string_view item : absl::StrSplit(text, ';', absl::SkipEmpty())) {
    const std::vector<absl::string_view> parts = absl::StrSplit(item, '=');
    // Refuses an item without "=" as well as one with two.
    if (parts.size() != 2) return ILLFORMED_LANGUAGE_CODE;
    const internal::Bcp47Keyword* row = internal::FindBcp47Keyword(parts[0]);
    if (row == nullptr) return ILLFORMED_LANGUAGE_CODE;
    absl::string_view value = parts[1];
    // Aliases come first, since a long name such as "gregorian" has to be turned into its short
    // form before it is stored.
    if (auto alias = row->aliases.find(value); alias != row->aliases.end()) {
      value = alias->second;
    } else if (!IsAllowedKeyValuePair(*row, value)) {
      // For these two keys the accepted values cannot all be listed, as they may join several
      // scripts or code points, so the form of the value is checked instead.
      const bool valid = (row->bcp47_key == "kr" && IsValidReorderCodeType(*row, value)) ||
                         (row->bcp47_key == "vt" && IsValidCodepointsType(value));
      if (!valid) return ILLFORMED_LANGUAGE_CODE;
    }
    // When a key is given twice, the first value stays.
    if (extra != nullptr) extra->options.emplace(row->bcp47_key, value);
  }
  return NO_ERROR;
}

}  // namespace i18n_identifiers
