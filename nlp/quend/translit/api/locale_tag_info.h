// Canonical pieces of a transliteration request: the language, its native
// script, the source and target scripts and the transliteration tag that
// keys the configuration.
//
//   LocaleTagInfo::TranslitTag("sr-Latn", "", "")  // "sr_latn"
//   LocaleTagInfo::IsRomanize("hi", "", "")        // true
//
// Script comparisons are exact byte comparisons: "deva" is not "Deva".
#ifndef TOLVA_NLP_QUEND_TRANSLIT_API_LOCALE_TAG_INFO_H_
#define TOLVA_NLP_QUEND_TRANSLIT_API_LOCALE_TAG_INFO_H_

#include <string>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "absl/strings/string_view.h"

namespace translit {
namespace api {

inline constexpr char kScriptLatn[] = "Latn";
inline constexpr char kScriptUndefined[] = "Zzzz";
// Language (lower-case letters, optional region), optional script, optional
// "/" target script; matched against the whole tag.
inline constexpr char kLocalePat[] =
    "([a-z]{2,3}(?:(?i)[_-][a-z]{2})?)(?:(?i)[_-]([a-z]{4}))?"
    "(?:(?i)/([a-z]{4}))?";

// The embedded table of default scripts, built once and read-only after.
class LocaleTagInfoImpl {
 public:
  LocaleTagInfoImpl();
  LocaleTagInfoImpl(const LocaleTagInfoImpl&) = delete;
  LocaleTagInfoImpl& operator=(const LocaleTagInfoImpl&) = delete;

  // The language's default script; empty when the code is not in the table.
  std::string DefaultScriptOf(absl::string_view code) const;
  bool IsLatinPseudoLanguage(absl::string_view code) const;
  size_t size() const { return default_scripts_.size(); }

 private:
  absl::flat_hash_map<std::string, std::string> default_scripts_;
  absl::flat_hash_set<std::string> latin_pseudo_languages_;
};

class LocaleTagInfo {
 public:
  static const LocaleTagInfoImpl& GetInstance();

  // [language, script, target] with the empty tail dropped (the script may
  // be empty when a target follows); the tag alone when it does not match.
  static std::vector<std::string> TagSplit(absl::string_view tag);
  static std::string DefaultScript(absl::string_view tag);
  static std::string NativeScript(absl::string_view tag);
  static std::string LanguageOnly(absl::string_view tag);
  static bool IsLocale(absl::string_view tag);
  static bool LanguageUsesLatin(absl::string_view tag);
  static std::string MinSrcScript(absl::string_view tag,
                                  absl::string_view src_script);
  static std::string StdSrcScript(absl::string_view tag,
                                  absl::string_view src_script);
  static std::string SrcLangScript(absl::string_view tag,
                                   absl::string_view src_script);
  static std::string MinTgtScript(absl::string_view tag,
                                  absl::string_view src_script,
                                  absl::string_view tgt_script);
  static std::string StdTgtScript(absl::string_view tag,
                                  absl::string_view src_script,
                                  absl::string_view tgt_script);
  static std::string TranslitTag(absl::string_view tag,
                                 absl::string_view src_script,
                                 absl::string_view tgt_script);
  static bool IsRomanize(absl::string_view tag, absl::string_view src_script,
                         absl::string_view tgt_script);
};

}  // namespace api
}  // namespace translit

#endif  // TOLVA_NLP_QUEND_TRANSLIT_API_LOCALE_TAG_INFO_H_
