/*
 * Holds the set of supported language codes and maps codes in two directions. Callers' codes are
 * normalised against the set, after three older or alternative codes have been replaced. The
 * internal mapping goes the other way and changes Hebrew only, so the two are not full inverses:
 * "iw" becomes "he" and then "iw" again, but "in" becomes "id" and stays "id".
 */
#include "sdk/core/tlv_translate_language.h"

const std::set<TLVTranslateLanguage>& TLVTranslateAllLanguages() {
  // Built once, on the first call, which C++ makes thread-safe for a local static. The set is
  // never deleted, so the returned reference stays valid even while other statics are destroyed at
  // exit.
  static const auto* const kLanguages = new std::set<TLVTranslateLanguage>{
      TLVTranslateLanguageAfrikaans,  TLVTranslateLanguageArabic,
      TLVTranslateLanguageBelarusian, TLVTranslateLanguageBulgarian,
      TLVTranslateLanguageBengali,    TLVTranslateLanguageCatalan,
      TLVTranslateLanguageCzech,      TLVTranslateLanguageWelsh,
      TLVTranslateLanguageDanish,     TLVTranslateLanguageGerman,
      TLVTranslateLanguageGreek,      TLVTranslateLanguageEnglish,
      TLVTranslateLanguageEsperanto,  TLVTranslateLanguageSpanish,
      TLVTranslateLanguageEstonian,   TLVTranslateLanguagePersian,
      TLVTranslateLanguageFinnish,    TLVTranslateLanguageFrench,
      TLVTranslateLanguageIrish,      TLVTranslateLanguageGalician,
      TLVTranslateLanguageGujarati,   TLVTranslateLanguageHebrew,
      TLVTranslateLanguageHindi,      TLVTranslateLanguageCroatian,
      TLVTranslateLanguageHaitianCreole, TLVTranslateLanguageHungarian,
      TLVTranslateLanguageIndonesian, TLVTranslateLanguageIcelandic,
      TLVTranslateLanguageItalian,    TLVTranslateLanguageJapanese,
      TLVTranslateLanguageGeorgian,   TLVTranslateLanguageKannada,
      TLVTranslateLanguageKorean,     TLVTranslateLanguageLithuanian,
      TLVTranslateLanguageLatvian,    TLVTranslateLanguageMacedonian,
      TLVTranslateLanguageMarathi,    TLVTranslateLanguageMalay,
      TLVTranslateLanguageMaltese,    TLVTranslateLanguageDutch,
      TLVTranslateLanguageNorwegian,  TLVTranslateLanguagePolish,
      TLVTranslateLanguagePortuguese, TLVTranslateLanguageRomanian,
      TLVTranslateLanguageRussian,    TLVTranslateLanguageSlovak,
      TLVTranslateLanguageSlovenian,  TLVTranslateLanguageAlbanian,
      TLVTranslateLanguageSwedish,    TLVTranslateLanguageSwahili,
      TLVTranslateLanguageTamil,      TLVTranslateLanguageTelugu,
      TLVTranslateLanguageThai,       TLVTranslateLanguageTagalog,
      TLVTranslateLanguageTurkish,    TLVTranslateLanguageUkrainian,
      TLVTranslateLanguageUrdu,       TLVTranslateLanguageVietnamese,
      TLVTranslateLanguageChinese,
  };
  return *kLanguages;
}

std::optional<TLVTranslateLanguage> TLVTranslateNormalizeLanguageTag(absl::string_view code) {
  // The aliases come before the lookup because the set does not contain them; "nb", for example,
  // would otherwise give none.
  if (code == "iw") return TLVTranslateLanguage(TLVTranslateLanguageHebrew);
  if (code == "in") return TLVTranslateLanguage(TLVTranslateLanguageIndonesian);
  if (code == "nb") return TLVTranslateLanguage(TLVTranslateLanguageNorwegian);
  const auto& all = TLVTranslateAllLanguages();
  // The lookup compares whole strings, so "EN" and "zh-TW" are not found although "en" and "zh"
  // are.
  auto it = all.find(TLVTranslateLanguage(code));
  if (it == all.end()) return std::nullopt;
  return *it;
}

TLVTranslateLanguage TLVTranslateInternalLanguageCodeForLanguage(absl::string_view code) {
  // The code is not checked against the set: an unsupported one such as "xx" comes back unchanged,
  // so callers normalise first if they need a supported language.
  if (code == TLVTranslateLanguageHebrew) return "iw";
  return TLVTranslateLanguage(code);
}
