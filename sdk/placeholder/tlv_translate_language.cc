/*
 * Keeps the table of supported codes and the mappings around it: callers' aliases are turned into
 * table codes, and Hebrew is turned back into "iw" where package names are built.
 */
#include "sdk/placeholder/tlv_translate_language.h"

const std::set<TLVTranslateLanguage>& TLVTranslateAllLanguages() {
  static const auto* languages = new std::set<TLVTranslateLanguage>{
      "af", "ar", "be", "bg", "bn", "ca", "cs", "cy", "da", "de", "el", "en",
      "eo", "es", "et", "fa", "fi", "fr", "ga", "gl", "gu", "he", "hi", "hr",
      "ht", "hu", "id", "is", "it", "ja", "ka", "kn", "ko", "lt", "lv", "mk",
      "mr", "ms", "mt", "nl", "no", "pl", "pt", "ro", "ru", "sk", "sl", "sq",
      "sv", "sw", "ta", "te", "th", "tl", "tr", "uk", "ur", "vi", "zh"};
  return *languages;
}

std::optional<TLVTranslateLanguage> TLVTranslateNormalizeLanguageTag(const std::string& code) {
  // The aliases are not in the table, so without these tests "iw" would come back absent.
  if (code == "iw") return "he";
  if (code == "in") return "id";
  if (code == "nb") return "no";
  if (TLVTranslateAllLanguages().count(code) > 0) return code;
  return std::nullopt;
}

// "in" normalises to "id" and stays "id" here.
TLVTranslateLanguage TLVTranslateInternalLanguageCodeForLanguage(const TLVTranslateLanguage& code) {
  return code == "he" ? "iw" : code;
}
