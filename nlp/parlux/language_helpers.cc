#include "nlp/parlux/language_helpers.h"

#include <algorithm>
#include <iterator>

namespace parlux {
namespace {

constexpr absl::string_view kUnsegmentedBaseLanguageCodes[] = {
    "ban", "ja", "jv", "jw", "km", "ko", "lo", "my", "su", "th", "zh"};

constexpr absl::string_view kUnsegmentedNoSegmenterBaseLanguageCodes[] = {
    "ban", "jv", "jw", "km", "lo", "my", "su"};

absl::string_view BaseLanguage(absl::string_view code) {
  return code.substr(0, code.find('-'));
}

template <size_t N>
bool Contains(const absl::string_view (&codes)[N], absl::string_view code) {
  return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

}  // namespace

const std::map<std::string, std::string>& GetServerToParluxLangs() {
  static const auto* const kMap = new std::map<std::string, std::string>{
      {"zh-CN", "zh-Hans"},
      {"zh-TW", "zh-Hant"},
      {"sr", "sr-Cyrl"},
  };
  return *kMap;
}

std::string GetParluxLangFromServerLang(const std::string& server_lang) {
  const auto& langs = GetServerToParluxLangs();
  auto it = langs.find(server_lang);
  return it == langs.end() ? server_lang : it->second;
}

std::string GetDLCNameForParluxLang(absl::string_view code) {
  if (code == "zh-Hans" || code == "zh-Hant") return "zh";
  if (code == "sr-Cyrl") return "sr";
  return std::string(code);
}

bool IsUnsegmentedLanguageCode(absl::string_view code) {
  return Contains(kUnsegmentedBaseLanguageCodes, BaseLanguage(code));
}

bool IsUnsegmentedNoSegmenterLanguageCode(absl::string_view code) {
  return Contains(kUnsegmentedNoSegmenterBaseLanguageCodes, BaseLanguage(code));
}

bool IsChinese(absl::string_view code) { return BaseLanguage(code) == "zh"; }

bool IsChineseTraditional(absl::string_view code) { return code == "zh-Hant"; }

}  // namespace parlux
