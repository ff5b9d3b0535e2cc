/*
 * Converts between enumerated languages and language codes through tables filled once, in the
 * constructor, and left unchanged afterwards. Most values are tied to one code in both directions;
 * legacy codes and a few special values are then added one way. Going from value to code indexes a
 * vector, and going from code to value looks up the exact text. The best-match path goes on to a
 * bounded cache, then to fixed rules for Romanian, Moldavian and Serbo-Croatian, then to a matcher
 * over the supported codes. The free functions give other answers for some codes.
 */
#include "i18n/identifiers/language_enum_language_code_converter.h"

#include <optional>
#include <utility>

#include "absl/log/check.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/string_view.h"
#include "i18n/identifiers/language_code_constants.h"
#include "i18n/identifiers/language_code_converter.h"
#include "i18n/identifiers/language_matcher.h"
#include "i18n/identifiers/language_priority_list.h"
#include "i18n/languages/language_utils.h"

namespace i18n_identifiers {
namespace {

using i18n::languages::Language;

constexpr int kNumLanguageValues = i18n::languages::NUM_LANGUAGES;  // 183
constexpr size_t kBestMatchCacheSize = 212;

// Guards the vector index in FromOther, since a cast integer such as -1 or 183 can arrive as a
// Language.
bool IsLanguageValue(Language language) {
  return language >= 0 && language < kNumLanguageValues;
}

// Values whose code is not the first code of their row in the enumeration's
// table. PORTUGUESE, TWI and MOLDAVIAN are mapped one way only (below).
absl::string_view BothDirectionsCode(Language language) {
  switch (language) {
    case i18n::languages::TG_UNKNOWN_LANGUAGE: return "mul";
    case i18n::languages::UNKNOWN_LANGUAGE: return "und";
    case i18n::languages::TAGALOG: return "fil";
    case i18n::languages::JAVANESE: return "jv";
    case i18n::languages::CHINESE_T: return "zh-Hant";
    case i18n::languages::PORTUGUESE_B: return "pt";
    // The leading colons pick the global function that gives a value's code, not the LanguageCode
    // class of this namespace.
    default: return ::LanguageCode(language);
  }
}

// These values are left out of the constructor's main loop because the one-way tables set them.
// Mapping them in both places would trip the duplicate check in MapValueToCode.
bool IsBackwardsOrForwardsOnly(Language language) {
  return language == i18n::languages::PORTUGUESE || language == i18n::languages::TWI ||
         language == i18n::languages::MOLDAVIAN;
}

// Codes that name a value but are not its code: legacy and regional forms.
constexpr std::pair<absl::string_view, Language> kBackwardsOnly[] = {
    {"ckb", i18n::languages::KURDISH},
    {"kmr", i18n::languages::KURDISH},
    {"he", i18n::languages::HEBREW},
    {"in", i18n::languages::INDONESIAN},
    {"jw", i18n::languages::JAVANESE},
    {"ji", i18n::languages::YIDDISH},
    {"tl", i18n::languages::TAGALOG},
    {"pt-BR", i18n::languages::PORTUGUESE_B},
    {"nb", i18n::languages::NORWEGIAN},
    {"mo", i18n::languages::MOLDAVIAN},
    {"tw", i18n::languages::TWI},
    {"sd-IN", i18n::languages::SINDHI},
    {"pcm", i18n::languages::CREOLES_AND_PIDGINS_ENGLISH_BASED},
};

// Codes of values that no code maps back to on its own.
constexpr std::pair<Language, absl::string_view> kForwardsOnly[] = {
    {i18n::languages::PORTUGUESE, "pt-PT"},
    {i18n::languages::MOLDAVIAN, "ro"},
    {i18n::languages::TWI, "tw"},
};

std::string ValueText(Language language) {
  return absl::StrCat(LanguageEnumName(language), " (", static_cast<int>(language), ")");
}

// A missing or unknown script counts as Latin here, so plain ro qualifies and ro-Cyrl does not.
bool IsLatinLike(const LanguageCode& code) {
  return !code.has_script() || code.script() == Latn || code.script() == Zzzz;
}

}  // namespace

// The object is deliberately kept for the life of the process, so the references that FromOther
// returns stay valid even while other statics are being destroyed.
const LanguageEnumLanguageCodeConverter& LanguageEnumLanguageCodeConverter::GetSingleton() {
  static const LanguageEnumLanguageCodeConverter* const converter =
      new LanguageEnumLanguageCodeConverter();
  return *converter;
}

// Fills the reverse table with UNDEFINED, which doubles as the mark for a value not yet mapped.
// The steps below build on each other: two-way pairs first, then the one-way tables, and the
// matcher last, since it needs the full list of supported codes.
LanguageEnumLanguageCodeConverter::LanguageEnumLanguageCodeConverter()
    : canonicalizer_(LanguageCodeConverter::GetSingleton()),
      from_other_(kNumLanguageValues, LanguageCode::UNDEFINED()),
      best_match_cache_(kBestMatchCacheSize) {
  LanguagePriorityList supported;
  supported.AddLangAndWeight(LanguageCode::UNDEFINED(), 1.0);
  for (int v = 0; v < kNumLanguageValues; ++v) {
    const auto language = static_cast<Language>(v);
    if (IsBackwardsOrForwardsOnly(language)) continue;
    const LanguageCode code = canonicalizer_->FromOther(BothDirectionsCode(language));
    MapCodeToValue(code, language);
    MapValueToCode(language, code);
    // UNKNOWN_LANGUAGE is skipped because its code, und, is already at the head of the list.
    if (language != i18n::languages::UNKNOWN_LANGUAGE) supported.AddLang(code);
  }
  for (const auto& [text, language] : kBackwardsOnly) {
    // Keeping synonyms apart is what lets a legacy code have its own entry. If mo were folded into
    // ro, which already belongs to ROMANIAN, the duplicate check would abort.
    const LanguageCode code = canonicalizer_->FromOtherGeneral(text, DISTINGUISH_SYNONYMS);
    MapCodeToValue(code, language);
    // Each code given to the matcher also has an entry in the exact map, so ToOtherBestMatch can
    // turn any code the matcher picks back into a value.
    supported.AddLang(code);
  }
  for (const auto& [language, text] : kForwardsOnly) {
    // Nothing is added to the exact map here. PORTUGUESE can thus share pt-PT, and MOLDAVIAN can
    // share ro, without taking the code away from the value it leads back to.
    MapValueToCode(language, canonicalizer_->FromOtherGeneral(text, DISTINGUISH_SYNONYMS));
  }
  // "und" comes first, so it is the matcher's answer when nothing matches.
  matcher_ = std::make_unique<LanguageMatcher>(supported);
}

LanguageEnumLanguageCodeConverter::~LanguageEnumLanguageCodeConverter() = default;

void LanguageEnumLanguageCodeConverter::MapCodeToValue(const LanguageCode& code,
                                                       Language value) {
  const std::string s(code.ToString());
  auto it = frozen_cache_.find(s);
  // The message is evaluated only when the check fails, which means the text was found, so the
  // iterator is not dereferenced at the end of the map.
  CHECK(!frozen_cache_.contains(s)) << s << " is already mapped to " << ValueText(it->second)
                                    << ". Can't map it to " << ValueText(value);
  frozen_cache_.emplace(s, value);
}

// A value may be given a code once; a second one is fatal. Mapping UNKNOWN_LANGUAGE to UNDEFINED
// passes and leaves the slot as it was.
void LanguageEnumLanguageCodeConverter::MapValueToCode(Language value, const LanguageCode& code) {
  LanguageCode& mapping = from_other_[value];
  CHECK(mapping == LanguageCode::UNDEFINED())
      << ValueText(value) << " is already mapped to " << mapping << ". Can't map it to " << code;
  mapping = code;
}

// UNKNOWN_LANGUAGE has two meanings here: the text was not found, or it was und itself. Callers
// that care about the difference, such as GetStatus, must compare with UNDEFINED as well.
Language LanguageEnumLanguageCodeConverter::ToOther(const LanguageCode& code) const {
  auto it = frozen_cache_.find(code.ToString());
  return it == frozen_cache_.end() ? i18n::languages::UNKNOWN_LANGUAGE : it->second;
}

const LanguageCode& LanguageEnumLanguageCodeConverter::FromOther(Language language) const {
  if (!IsLanguageValue(language)) return language_code::UNDEFINED();
  return from_other_[language];
}

CodeStatus LanguageEnumLanguageCodeConverter::GetStatusFromOther(Language language) const {
  // The range is tested first because FromOther would turn a bad value into UNDEFINED, and the
  // status of that code would hide the error.
  if (!IsLanguageValue(language)) return ILL_FORMED;
  return canonicalizer_->GetStatus(FromOther(language));
}

CodeStatus LanguageEnumLanguageCodeConverter::GetStatus(const LanguageCode& code) const {
  if (ToOther(code) == i18n::languages::UNKNOWN_LANGUAGE && code != LanguageCode::UNDEFINED()) {
    return UNKNOWN;
  }
  return canonicalizer_->GetStatus(code);
}

const LanguageCode& LanguageEnumLanguageCodeConverter::GetUnknown() const {
  return language_code::UNDEFINED();
}

// The exact map comes first, so a code with its own entry does not take up room in the cache. The
// rest are cached by text with their result, including UNKNOWN_LANGUAGE, so a code that matches
// nothing does not reach the matcher again while its entry lasts.
Language LanguageEnumLanguageCodeConverter::ToOtherBestMatch(const LanguageCode& code) const {
  const absl::string_view text = code.ToString();
  if (auto it = frozen_cache_.find(text); it != frozen_cache_.end()) return it->second;
  const ShortString<15, false> key(text);
  Language result;
  if (best_match_cache_.Lookup(key, &result)) return result;

  // Built on the first call that gets this far, with synonyms kept apart so that mo and sh remain
  // comparable as language subtags.
  static const LanguageCode* const kMoldavian =
      new LanguageCode(canonicalizer_->FromOtherGeneral("mo", DISTINGUISH_SYNONYMS));
  static const LanguageCode* const kSerboCroatian =
      new LanguageCode(canonicalizer_->FromOtherGeneral("sh", DISTINGUISH_SYNONYMS));
  const LanguageCode lang = code.language_subtag();
  std::optional<Language> found;
  // Settles ro and mo by language alone, whatever the region: ro-Latn-MD gives ROMANIAN and mo-MD
  // gives MOLDAVIAN. Codes in another script, such as ro-Cyrl, go on to the matcher.
  if ((lang == *kMoldavian || lang == language_code::ROMANIAN()) && IsLatinLike(code)) {
    found = lang == language_code::ROMANIAN() ? i18n::languages::ROMANIAN
                                               : i18n::languages::MOLDAVIAN;
  } else if (lang == *kSerboCroatian && IsLatinLike(code)) {
    found = i18n::languages::SERBO_CROATIAN;
  }
  if (!found.has_value()) {
    const std::optional<LanguageCode> best = matcher_->GetBestMatchForLang(code);
    found = best.has_value() ? ToOther(*best) : i18n::languages::UNKNOWN_LANGUAGE;
  }
  best_match_cache_.Insert(key, *found);
  return *found;
}

// The small table is consulted only after best matching fails. Comparing the written language
// drops any region, so a code such as ru-Latn-RU is looked up as ru-Latn.
Language HackEnumFromLangIdLanguageCode(const LanguageCode& code) {
  const Language best = LanguageEnumLanguageCodeConverter::GetSingleton().ToOtherBestMatch(code);
  if (best != i18n::languages::UNKNOWN_LANGUAGE) return best;
  if (!code.has_script()) return i18n::languages::UNKNOWN_LANGUAGE;
  static constexpr std::pair<absl::string_view, Language> kWrittenLanguages[] = {
      {"bg-Latn", i18n::languages::BULGARIAN}, {"el-Latn", i18n::languages::GREEK},
      {"ks-Deva", i18n::languages::KASHMIRI},  {"ms-Arab", i18n::languages::MALAY},
      {"pa-Arab", i18n::languages::PUNJABI},   {"ru-Latn", i18n::languages::RUSSIAN},
  };
  const LanguageCode written = code.written_language();
  for (const auto& [text, language] : kWrittenLanguages) {
    if (written.ToString() == text) return language;
  }
  return i18n::languages::UNKNOWN_LANGUAGE;
}

Language WebEnumFromLanguageCode(const LanguageCode& code) {
  // Handled ahead of the converter because its exact map gives plain pt to PORTUGUESE_B.
  if (code.language_subtag().ToString() == "pt") {
    if (code == language_code::PORTUGUESE()) return i18n::languages::PORTUGUESE;
    const RegionCode region = code.region_subtag();
    if (region == RegionCode::FromChars("BR")) return i18n::languages::PORTUGUESE_B;
    if (region == RegionCode::FromChars("PT")) return i18n::languages::PORTUGUESE_P;
    // The default RegionCode stands for no region, so pt-Latn gives PORTUGUESE. Other regions,
    // such as AO, fall through to best matching.
    if (region == RegionCode()) return i18n::languages::PORTUGUESE;
  }
  return LanguageEnumLanguageCodeConverter::GetSingleton().ToOtherBestMatch(code);
}

// These cases depart from FromOther, which gives pt-PT for PORTUGUESE, zh for CHINESE and pt for
// PORTUGUESE_B. PORTUGUESE_P needs no case because its table entry is already pt-PT.
const LanguageCode& WebLanguageCodeFromEnum(Language language) {
  switch (language) {
    case i18n::languages::PORTUGUESE: return language_code::PORTUGUESE();
    case i18n::languages::CHINESE: return language_code::CHINA_CHINESE();
    case i18n::languages::CHINESE_T: return language_code::TAIWAN_CHINESE();
    case i18n::languages::PORTUGUESE_B: return language_code::BRAZILIAN_PORTUGUESE();
    default: return LanguageEnumLanguageCodeConverter::GetSingleton().FromOther(language);
  }
}

}  // namespace i18n_identifiers
