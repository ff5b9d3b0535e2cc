// The languages the translator supports: their codes, how a caller's code is
// normalised, and the internal codes that name packages and dictionaries.
//
//   TLVTranslateNormalizeLanguageTag("iw");               // "he"
//   TLVTranslateNormalizeLanguageTag("EN");               // none (exact codes only)
//   TLVTranslateInternalLanguageCodeForLanguage("he");    // "iw"
#ifndef TOLVA_SDK_CORE_TLV_TRANSLATE_LANGUAGE_H_
#define TOLVA_SDK_CORE_TLV_TRANSLATE_LANGUAGE_H_

#include <optional>
#include <set>
#include <string>
#include "absl/strings/string_view.h"

// A language code, such as "de".
using TLVTranslateLanguage = std::string;

inline constexpr char TLVTranslateLanguageAfrikaans[] = "af";
inline constexpr char TLVTranslateLanguageArabic[] = "ar";
inline constexpr char TLVTranslateLanguageBelarusian[] = "be";
inline constexpr char TLVTranslateLanguageBulgarian[] = "bg";
inline constexpr char TLVTranslateLanguageBengali[] = "bn";
inline constexpr char TLVTranslateLanguageCatalan[] = "ca";
inline constexpr char TLVTranslateLanguageCzech[] = "cs";
inline constexpr char TLVTranslateLanguageWelsh[] = "cy";
inline constexpr char TLVTranslateLanguageDanish[] = "da";
inline constexpr char TLVTranslateLanguageGerman[] = "de";
inline constexpr char TLVTranslateLanguageGreek[] = "el";
inline constexpr char TLVTranslateLanguageEnglish[] = "en";
inline constexpr char TLVTranslateLanguageEsperanto[] = "eo";
inline constexpr char TLVTranslateLanguageSpanish[] = "es";
inline constexpr char TLVTranslateLanguageEstonian[] = "et";
inline constexpr char TLVTranslateLanguagePersian[] = "fa";
inline constexpr char TLVTranslateLanguageFinnish[] = "fi";
inline constexpr char TLVTranslateLanguageFrench[] = "fr";
inline constexpr char TLVTranslateLanguageIrish[] = "ga";
inline constexpr char TLVTranslateLanguageGalician[] = "gl";
inline constexpr char TLVTranslateLanguageGujarati[] = "gu";
inline constexpr char TLVTranslateLanguageHebrew[] = "he";
inline constexpr char TLVTranslateLanguageHindi[] = "hi";
inline constexpr char TLVTranslateLanguageCroatian[] = "hr";
inline constexpr char TLVTranslateLanguageHaitianCreole[] = "ht";
inline constexpr char TLVTranslateLanguageHungarian[] = "hu";
inline constexpr char TLVTranslateLanguageIndonesian[] = "id";
inline constexpr char TLVTranslateLanguageIcelandic[] = "is";
inline constexpr char TLVTranslateLanguageItalian[] = "it";
inline constexpr char TLVTranslateLanguageJapanese[] = "ja";
inline constexpr char TLVTranslateLanguageGeorgian[] = "ka";
inline constexpr char TLVTranslateLanguageKannada[] = "kn";
inline constexpr char TLVTranslateLanguageKorean[] = "ko";
inline constexpr char TLVTranslateLanguageLithuanian[] = "lt";
inline constexpr char TLVTranslateLanguageLatvian[] = "lv";
inline constexpr char TLVTranslateLanguageMacedonian[] = "mk";
inline constexpr char TLVTranslateLanguageMarathi[] = "mr";
inline constexpr char TLVTranslateLanguageMalay[] = "ms";
inline constexpr char TLVTranslateLanguageMaltese[] = "mt";
inline constexpr char TLVTranslateLanguageDutch[] = "nl";
inline constexpr char TLVTranslateLanguageNorwegian[] = "no";
inline constexpr char TLVTranslateLanguagePolish[] = "pl";
inline constexpr char TLVTranslateLanguagePortuguese[] = "pt";
inline constexpr char TLVTranslateLanguageRomanian[] = "ro";
inline constexpr char TLVTranslateLanguageRussian[] = "ru";
inline constexpr char TLVTranslateLanguageSlovak[] = "sk";
inline constexpr char TLVTranslateLanguageSlovenian[] = "sl";
inline constexpr char TLVTranslateLanguageAlbanian[] = "sq";
inline constexpr char TLVTranslateLanguageSwedish[] = "sv";
inline constexpr char TLVTranslateLanguageSwahili[] = "sw";
inline constexpr char TLVTranslateLanguageTamil[] = "ta";
inline constexpr char TLVTranslateLanguageTelugu[] = "te";
inline constexpr char TLVTranslateLanguageThai[] = "th";
inline constexpr char TLVTranslateLanguageTagalog[] = "tl";
inline constexpr char TLVTranslateLanguageTurkish[] = "tr";
inline constexpr char TLVTranslateLanguageUkrainian[] = "uk";
inline constexpr char TLVTranslateLanguageUrdu[] = "ur";
inline constexpr char TLVTranslateLanguageVietnamese[] = "vi";
inline constexpr char TLVTranslateLanguageChinese[] = "zh";

// The 59 supported codes.
const std::set<TLVTranslateLanguage>& TLVTranslateAllLanguages();

// The supported code that `code` names, comparing exactly: "iw" gives "he",
// "in" gives "id", "nb" gives "no", a supported code gives itself, anything
// else (upper case, regional tags) gives none.
std::optional<TLVTranslateLanguage> TLVTranslateNormalizeLanguageTag(absl::string_view code);

// The code under which packages and dictionaries name a language: "iw" for
// Hebrew, the code itself otherwise.
TLVTranslateLanguage TLVTranslateInternalLanguageCodeForLanguage(absl::string_view code);

#endif  // TOLVA_SDK_CORE_TLV_TRANSLATE_LANGUAGE_H_
