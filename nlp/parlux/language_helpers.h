// Language codes of the camera-text side (a base language, optionally "-" and
// a script, e.g. "zh-Hans"): conversion from the translation service's codes,
// the name of a language's downloadable package, and classification of codes.
//
//   parlux::GetParluxLangFromServerLang("zh-TW");  // "zh-Hant"
//   parlux::GetDLCNameForParluxLang("zh-Hant");    // "zh"
//   parlux::IsUnsegmentedLanguageCode("th-TH");    // true
//
// All comparisons are exact and case-sensitive.
#ifndef NLP_PARLUX_LANGUAGE_HELPERS_H_
#define NLP_PARLUX_LANGUAGE_HELPERS_H_

#include <map>
#include <string>

#include "absl/strings/string_view.h"

namespace parlux {

// Server code to camera-text code; built on first use, never freed.
const std::map<std::string, std::string>& GetServerToParluxLangs();

// The camera-text code of a server code; codes without a mapping come back
// unchanged.
std::string GetParluxLangFromServerLang(const std::string& server_lang);

// The language name of a code's downloadable package: "zh" for both Chinese
// scripts, "sr" for "sr-Cyrl", the code itself otherwise.
std::string GetDLCNameForParluxLang(absl::string_view code);

// Whether the code's base language (the text before the first "-") is written
// without spaces between words.
bool IsUnsegmentedLanguageCode(absl::string_view code);

// Whether it is so written and the system also has no word segmenter for it.
bool IsUnsegmentedNoSegmenterLanguageCode(absl::string_view code);

// Whether the code's base language is "zh".
bool IsChinese(absl::string_view code);

// True exactly for "zh-Hant".
bool IsChineseTraditional(absl::string_view code);

}  // namespace parlux

#endif  // NLP_PARLUX_LANGUAGE_HELPERS_H_
